/*
 * Looks a context up by id and enters it, calling Exit only after a successful Enter.
 */
#include "native/script/v8ContextIdScope.h"

#include "cef/shared/renderer/client_app_renderer.h"

v8ContextIdScope::v8ContextIdScope(std::int64_t context_id)
    : context_(client::ClientAppRenderer::FindInstance(context_id)) {
  if (context_) entered_ = context_->Enter();
}

v8ContextIdScope::~v8ContextIdScope() {
  if (entered_) context_->Exit();
}
