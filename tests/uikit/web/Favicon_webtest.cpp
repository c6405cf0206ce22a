// A page's icon reaches the client handler's delegate when the handler
// downloads favicons (the kit's own root windows do not).

#include <gtest/gtest.h>

#include <string>

#include "HttpTestServer.h"
#include "browser_host_fixture.h"
#include "cef/cefclient/browser/client_handler.h"

namespace {

// A 16 x 16 red PNG.
const std::string kIcon(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02\x00"
    "\x00\x00\x90\x91\x68\x36\x00\x00\x00\x17\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x40\x12\x22\x4d\xf5\xa8\x86"
    "\x51\x0d\x43\x4a\x03\x00\x90\xf9\xff\x01\xf9\xe1\xfa\x78\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    80);

// Holds what the handler reports, the browser and its icon, so that the test can pump until they
// arrive. The callbacks left empty belong to the interface, but the test reads nothing from them.
class IconDelegate : public client::ClientHandler::Delegate {
 public:
  void OnBrowserReady(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBrowserClosing(CefRefPtr<CefBrowser>) override {}
  void OnBrowserGone(CefRefPtr<CefBrowser>) override { browser = nullptr; }
  void OnAddressText(const std::string&) override {}
  void OnTitleText(const std::string&) override {}
  void OnFaviconImage(CefRefPtr<CefBinaryValue> image) override { icon = image; }
  void OnFullscreenState(bool) override {}
  void OnContentAutoResize(const CefSize&) override {}
  void OnLoadingState(bool, bool, bool) override {}
  void OnDragRegions(const std::vector<client::DraggableRegion>&) override {}

  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefBinaryValue> icon;
};

class FaviconTest : public qortest::BrowserHostTest {};

TEST_F(FaviconTest, APagesIconReachesTheDelegateAsAnImage) {
  Start();
  qortest::HttpTestServer server;
  server.SetAnswer("/page.html", {200, "<html><head><link rel='icon' href='/icon.png'></head><body>x</body></html>",
                                  "text/html"});
  server.SetAnswer("/icon.png", {200, kIcon, "image/png"});
  IconDelegate delegate;
  CefRefPtr<client::ClientHandlerStd> handler = new client::ClientHandlerStd(&delegate, server.BaseUrl() + "/page.html");
  // Set before the browser is created, so that the page's first load already finds it on.
  handler->set_download_favicon_images(true);
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "icon");
  info.x = info.y = 0;
  info.width = 320;
  info.height = 240;
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler.get(), server.BaseUrl() + "/page.html",
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return delegate.icon != nullptr; }));
  // A PNG, no larger than the favicon size.
  std::string png(delegate.icon->GetSize(), '\0');
  // The buffer was sized from GetSize, so one read from offset 0 takes the whole image.
  delegate.icon->GetData(png.data(), png.size(), 0);
  // More than 24 bytes covers the PNG signature and the header's width and height, so the reads
  // below stay in range.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores the width big-endian in bytes 16 to 19. The two low bytes are enough here: 0x00 and
  // 0x10 give 16. The casts keep a byte above 0x7F from turning negative.
  const unsigned width = (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
  EXPECT_EQ(width, 16u);
  // The handler lets go of the delegate before the close, because the wait below still reads
  // delegate.browser, which OnBrowserGone would set to null.
  handler->ReleaseDelegate();
  delegate.browser->GetHost()->CloseBrowser(true);
  PumpUntil([&] { return !qor::cef::GetBrowserById(delegate.browser->GetIdentifier()); });
}

}  // namespace
