#pragma once
// Between the renderer and its channel, inside the framework.

#include <functional>
#include <string>

namespace qor::cef {

// How a renderer reads a URL of a scheme other than file, http and https:
// the body, or false. Without one the renderer asks the handler factories
// registered in its own process.
using RendererSchemeFetcher = std::function<bool(const std::string& url, std::string& body)>;
void SetRendererSchemeFetcher(RendererSchemeFetcher fetcher);

}  // namespace qor::cef
