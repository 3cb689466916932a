/* Functions defined in a header: their lines belong to this file wherever they are used. */
#pragma once

template <typename T>
T larger_of(T a, T b) {
    if (a > b)
        return a;
    return b;
}

struct Box {
    int width;
    int height;
    int area() const {
        int a = width * height;
        return a;
    }
};

inline int box_perimeter(const Box& b) {
    int twice = 2 * (b.width + b.height);
    return twice;
}
