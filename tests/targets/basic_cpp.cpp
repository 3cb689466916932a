// A small C++ debuggee: classes with virtual functions, a template, a namespace and a static local.
#include <stdio.h>

namespace shapes {

class Shape {
public:
    explicit Shape(int id) : id_(id) {}
    virtual ~Shape() {}
    virtual int area() const = 0;
    int id() const { return id_; }

private:
    int id_;
};

class Rectangle : public Shape {
public:
    Rectangle(int id, int w, int h) : Shape(id), width_(w), height_(h) {}
    int area() const override { return width_ * height_; }

private:
    int width_;
    int height_;
};

} // namespace shapes

// Reads values[0] before looping, so count must be at least 1; main uses it for int and double.
template <typename T>
T largest(const T* values, int count) {
    T best = values[0];
    for (int i = 1; i < count; i++) {
        if (values[i] > best) best = values[i];
    }
    return best;
}

int next_ticket() {
    // The static keeps its value across calls, so the first call returns 101 and each later one
    // returns one more.
    static int ticket = 100;
    return ++ticket;
}

int main() {
    shapes::Rectangle r(1, 6, 7);
    const shapes::Shape& s = r;
    int values[] = {4, 9, 2};
    // best becomes 9 here, and best_real becomes 1.5 two lines below.
    int best = largest(values, 3);
    double reals[] = {1.5, -2.0};
    double best_real = largest(reals, 2);
    int t = next_ticket();
    printf("area=%d best=%d real=%g ticket=%d\n", s.area(), best, best_real, t);
    // area() is dispatched through the Shape reference to Rectangle, which returns 6 * 7 = 42, so
    // the program exits with 0.
    return s.area() == 42 ? 0 : 1;
}
