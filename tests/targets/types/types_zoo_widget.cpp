// The definition of Widget, which types_zoo.cpp sees only as a declaration.
#include "types_zoo.h"

class Widget {
public:
    explicit Widget(int id) : id_(id), weight_(1.5f) {}
    int id() const { return id_; }

private:
    int id_;
    float weight_;
    Widget* next_ = nullptr;
};

Widget* make_widget(int id) { return new Widget(id); }
int widget_id(const Widget* widget) { return widget->id(); }
