// The drawing context's font object, kept while path and size stay the same.
#include "DrawContext.h"
#include "font/FontFreeType.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

int g_loadFontCount = 0;  // render thread

}  // namespace

// The context owns the returned font. The pointer stays good until a call with another path or
// size deletes it, so callers should ask again rather than keep it.
FontFreeType* DrawContext::loadFontObject(const std::string& fontPath, int32_t size) {
  const int n = ++g_loadFontCount;
  TAVLA_LOG(kLogDebug, "loadFontObject(%d) m_pFont=0x%p", n, static_cast<void*>(m_pFont));
  if (m_pFont != nullptr) {
    if (!m_pFont->fontName.empty() && m_pFont->fontName == fontPath && m_pFont->fontSize == size) {
      TAVLA_LOG(kLogDebug, "loadFontObject(%d) m_pFont=0x%p, reusint old font obj", n, static_cast<void*>(m_pFont));
      m_pFont->setFontSize(size);
      return m_pFont;
    }
    TAVLA_LOG(kLogDebug, "loadFontObject(%d) m_pFont=0x%p, createFontObject", n, static_cast<void*>(m_pFont));
    TAVLA_LOG(kLogDebug, "_fontName:%s, newFontPath:%s", m_pFont->fontName.c_str(), fontPath.c_str());
    delete m_pFont;
    m_pFont = nullptr;
  } else {
    TAVLA_LOG(kLogDebug, "first loadFontObject(%d) m_pFont=0x%p, ", n, static_cast<void*>(m_pFont));
  }
  // The old font is already gone at this point. If creation fails, m_pFont stays null, and the
  // next call takes the first-load branch and tries again.
  m_pFont = FontFreeType::createFontObject(fontPath, size).release();
  if (m_pFont == nullptr) TAVLA_LOG(kLogError, "[Error]: loadFontObject faild, create new font object error");
  return m_pFont;
}

}  // namespace tavla
