#pragma once
// Geometry records of the framework.

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CefRect() = default;
  CefRect(int x, int y, int width, int height) : x(x), y(y), width(width), height(height) {}
  bool operator==(const CefRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

struct CefSize {
  int width = 0;
  int height = 0;
  CefSize() = default;
  CefSize(int width, int height) : width(width), height(height) {}
};

struct CefPoint {
  int x = 0;
  int y = 0;
  CefPoint() = default;
  CefPoint(int x, int y) : x(x), y(y) {}
};
