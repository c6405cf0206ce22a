// The SDK's version text: "vantor_tavlasdk v0.2.5.3#Linux#<arch>#<date> <time>".
#pragma once

namespace tavla {

// With fill, makes the text on first use; without, an empty text until then.
// The text lives as long as the library.
const char* VersionText(bool fill = false);
// True between a successful tavlaInitialize and tavlaUninitialize.
bool SdkInitialized();

}  // namespace tavla
