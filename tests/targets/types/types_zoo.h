// Types shared by the two files of the type zoo.
#pragma once

// Declared here and used through pointers; defined only in types_zoo_widget.cpp.
class Widget;

Widget* make_widget(int id);
int widget_id(const Widget* widget);
