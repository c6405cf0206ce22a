#pragma once
// The application of every sub-process that is neither the browser nor a
// renderer, and the base of those two: the framework's defaults throughout.

#include "cef/cef_app.h"

namespace client {

class ClientAppOther : public CefApp {
 public:
  ClientAppOther() = default;

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
  DISALLOW_COPY_AND_ASSIGN(ClientAppOther);
};

}  // namespace client
