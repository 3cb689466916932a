#pragma once
// A built AppState whose three hash providers are open, as start-up opens them.
#include "../session/session_fixture.h"
#include "foundation/cng_hash.h"

class HashingSessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(cng_open_providers(&providers));
        app->hash_providers = &providers;
    }
    void TearDown() override {
        SessionTest::TearDown();
        cng_close_providers(&providers);
    }

    CngProviders providers{};
};
