/*
 * Receives the browser's callbacks, applies the application's rules to them and hands the rest to
 * the delegate. CEF calls arrive on its own threads, so most events are wrapped in a closure that
 * OnMain runs on the main thread, where delegate_ is tested again because ReleaseDelegate may have
 * cleared it meanwhile. Renderer messages, popups and load results are matched to windows through
 * the root window manager, whose window types decide what may close, open or reload. Resource
 * requests pass through the redirect of AppDoc and then the resource manager.
 */
#include "cef/cefclient/browser/client_handler.h"

#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <cstdlib>

#include "AppDoc.h"
#include "EnterClassRoom.h"
#include "cef/cef_app.h"
#include "cef/cef_task.h"
#include "cef/cefclient/browser/file_dialogs.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/main_message_loop.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/cefclient/browser/root_window_win.h"
#include "native/logging/ModuleLoggers.h"
#include "win32/debug.h"

namespace client {
namespace {

// Null while there is no main context; callers must test the result.
RootWindowManager* Manager() {
  MainContext* context = MainContext::GetInstance();
  return context ? context->GetRootWindowManager() : nullptr;
}

constexpr char kTeacherType[] = "QOR_ROOM_TEACHER";
constexpr char kStudentType[] = "QOR_ROOM_STUDENT";
// Close the live-class page first.
constexpr char kRoomOpenToast[] = "请先关闭直播页面";
// Close the device-check page first.
constexpr char kCheckOpenToast[] = "请先关闭设备检测页面";
// Already in a live class: end it before entering a new one.
constexpr char kInClassToast[] = "您已经在直播课程中，进入新的课程前，请先结束直播中的课程";
constexpr int kDevToolsKey = 0x50;  // P
// Favicons are downloaded at most this many pixels wide.
constexpr int kFaviconSize = 16;

bool IsRoom(const std::string& type) { return type == kTeacherType || type == kStudentType; }

// Each new handler renames it.
SharedModuleLogger g_logger("ClientHandler");
log4cplus::Logger Log() { return g_logger.Get(); }

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out = text;
  // An empty search text would match at every position, so the text is returned as it is.
  if (from.empty()) return out;
  std::size_t at = 0;
  while ((at = out.find(from, at)) != std::string::npos) {
    out.replace(at, from.size(), to);
    // Continues after the inserted text. Without this step, replacing a backslash by two would
    // find its own output again and never end.
    at += to.size();
  }
  return out;
}

void ShowToast(CefRefPtr<CefBrowser> browser, const std::string& text) {
  if (!browser) return;
  // Backslashes go first: it's becomes it\'s. In the other order the backslash added before the
  // quote would itself be doubled, and the quote would end the script's string.
  std::string escaped = ReplaceAll(text, "\\", "\\\\");
  escaped = ReplaceAll(escaped, "'", "\\'");
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript("toast('" + escaped + "');", frame->GetURL(), 0);
}

void ClientDownloadImageCallback::OnDownloadImageFinished(const CefString&, int, CefRefPtr<CefBinaryValue> image) {
  // A failed download brings no image, and the window then keeps the icon it has.
  if (image) handler_->NotifyFavicon(image);
}

ClientHandler::ClientHandler(Delegate* delegate, bool is_osr, const std::string& startup_url)
    : delegate_(delegate),
      is_osr_(is_osr),
      startup_url_(startup_url),
      mouse_cursor_change_disabled_(
          CefCommandLine::GetGlobalCommandLine()->HasSwitch("mouse-cursor-change-disabled")) {
  g_logger.Rename(logger_names::kClientHandler, this);
  LOG4CPLUS_DEBUG(Log(), "new ClientHandler");
}

ClientHandler::~ClientHandler() { LOG4CPLUS_DEBUG(Log(), "delete ClientHandler"); }

// Clears the delegate on the main thread, where the event closures test it. From another thread
// the call posts itself and returns at once, with a reference that keeps the handler alive until
// then.
void ClientHandler::ReleaseDelegate() {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (loop && !loop->RunsTasksOnCurrentThread()) {
    CefRefPtr<ClientHandler> self(this);
    loop->PostClosure([self] { self->ReleaseDelegate(); });
    return;
  }
  delegate_ = nullptr;
}

// Runs the closure at once when already on the main thread or when there is no loop, otherwise
// posts it. A caller must not assume that the closure has run on return, and captures a reference
// to the handler and copies of its arguments.
void ClientHandler::OnMain(std::function<void()> closure) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (!loop || loop->RunsTasksOnCurrentThread()) {
    closure();
  } else {
    loop->PostClosure(std::move(closure));
  }
}

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                             CefRefPtr<CefProcessMessage> message) {
  RootWindowManager* manager = Manager();
  // Two windows matter here: the one that hosts the sending browser and the active one. Either may
  // be null. Dragging and the size commands act on the active window, closing and reloading on the
  // sender's.
  CefRefPtr<RootWindow> window = manager ? manager->GetWindowForBrowser(browser->GetIdentifier()) : nullptr;
  const std::string name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CefRefPtr<RootWindow> active = manager ? manager->GetActiveRootWindow() : nullptr;

  if (name == "SelectFileMessage") {
    RunOpenFileDialog(browser);
    return true;
  }
  if (name == "HitCapture") {
    // Posted rather than sent, so this callback returns before the window handles the drag.
    if (active && active->GetWindowHandle()) PostMessageW(active->GetWindowHandle(), kDragStartMessage, 0, 0);
    return false;
  }
  if (name == "MaxmizeWindow" || name == "MinmizeWindow" || name == "RestoreWindow") {
    if (active) {
      active->Show(name == "MaxmizeWindow"   ? RootWindow::ShowMaximized
                   : name == "MinmizeWindow" ? RootWindow::ShowMinimized
                                             : RootWindow::ShowNormal);
    }
    return false;
  }
  // The sender's window type decides. A room closes itself, the device check closes only its own
  // window, and login or timetable close the whole application unless a room or a device check is
  // still open. Any other type closes all windows.
  if (name == "CloseWindow") {
    if (!window) return false;
    const std::string type = window->GetWinType();
    if (IsRoom(type)) {
      // The page is told before its window starts to close, while its renderer can still receive
      // the message.
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("onWindowClose");
      reply->GetArgumentList()->SetSize(1);
      reply->GetArgumentList()->SetInt(0, 1);
      browser->SendProcessMessage(PID_RENDERER, reply);
      window->Close(false);
    } else if (type == "QOR_LOGIN" || type == "QOR_TIMETABLE") {
      // No null test is needed for the manager here, since the window was found through it. Rooms
      // are tested first: with a room and a device check both open, the toast names the live page.
      if (manager->HasWinType(kTeacherType) || manager->HasWinType(kStudentType)) {
        ShowToast(browser, kRoomOpenToast);
      } else if (manager->HasWinType("QOR_HARD_CHECK")) {
        ShowToast(browser, kCheckOpenToast);
      } else {
        manager->CloseAllWindows(false);
      }
    } else if (type == "QOR_HARD_CHECK") {
      window->Close(true);
    } else {
      manager->CloseAllWindows(false);
    }
    return true;
  }
  if (name == "onSaveBlackBoard") {
    RunSaveBoardDialog(browser, args->GetString(0));
    return false;
  }
  if (name == "onRefreshClient") {
    if (!window) return true;
    const std::string type = window->GetWinType();
    LOG4CPLUS_DEBUG(log4cplus::Logger::getRoot(),
                    "WM_WTSSESSION_CHANGE: winType : " << type << ", brower: " << browser->GetIdentifier());
    // Only a live-class page is reloaded; for other types the message counts as handled but
    // changes nothing.
    if (IsRoom(type)) {
      LOG4CPLUS_DEBUG(Log(), "onRefreshClient: to reload");
      browser->Reload();
    } else {
      LOG4CPLUS_DEBUG(Log(), "onRefreshClient: IS NOT Main Room");
    }
    return true;
  }
  if (name == "ClientRenderer.FocusedNodeChanged") {
    // The renderer reports each focus change, and the flag keeps the latest state.
    focus_on_editable_field_ = args->GetBool(0);
    return true;
  }
  return false;
}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  if ((params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) != 0 && model->GetCount() > 0) {
    // CEF shows no menu for an empty model, so a right click on a page or frame opens nothing.
    model->Clear();
  }
}

bool ClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                         int command_id, int) {
  return command_id == MENU_ID_PRINT;  // swallowed: the pages print nothing
}

bool ClientHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, void*, bool*) {
  // Reacts to Ctrl+Shift+P on the raw key-down only, so the character and key-up events of the
  // same press do not trigger it again. Bit 0x8000 of GetKeyState means that the key is held.
  // Typing in an editable field is left alone.
  if (event.focus_on_editable_field || event.windows_key_code != kDevToolsKey || event.type != KEYEVENT_RAWKEYDOWN ||
      !(GetKeyState(VK_CONTROL) & 0x8000) || !(GetKeyState(VK_SHIFT) & 0x8000)) {
    return false;
  }
  OpenDevTools(browser, CefPoint());
  return true;
}

void ClientHandler::OpenDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at) {
  // The DevTools calls below belong on CEF's UI thread; from elsewhere the method posts itself
  // there.
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<ClientHandler> self(this);
    CefPostTask(TID_UI, qor::cef::MakeTask([self, browser, inspect_element_at] {
                  self->OpenDevTools(browser, inspect_element_at);
                }));
    return;
  }
  CefBrowserSettings settings;
  if (MainContext* context = MainContext::GetInstance()) context->PopulateBrowserSettings(&settings);
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client;
  // With DevTools already open no second root window is made; ShowDevTools then focuses the
  // existing one and ignores the window, client and settings arguments. Otherwise
  // OpenPopupRootWindow receives those three by reference before they are used.
  if (!browser->GetHost()->HasDevTools()) {
    OpenPopupRootWindow(browser, true, CefPopupFeatures(), window_info, client, settings, "DEV_TOOLS");
  }
  browser->GetHost()->ShowDevTools(window_info, client, settings, inspect_element_at);
}

// Makes the root window that will host a popup or DevTools; window_info, client and settings are
// passed on by reference for the manager to fill in. DevTools windows get no controls. The result
// is true even without a manager, so it does not tell whether a window was made.
bool ClientHandler::OpenPopupRootWindow(CefRefPtr<CefBrowser>, bool is_devtools, const CefPopupFeatures& features,
                                        CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                        CefBrowserSettings& settings, const std::string& url) {
  RootWindowManager* manager = Manager();
  if (!manager) return true;
  // The CEF structure is copied into the application's own type; each value travels with its flag,
  // which tells a requested 0 from a position that was not given.
  PopupFeatures popup;
  popup.x = features.x;
  popup.y = features.y;
  popup.width = features.width;
  popup.height = features.height;
  popup.x_set = features.xSet;
  popup.y_set = features.ySet;
  popup.width_set = features.widthSet;
  popup.height_set = features.heightSet;
  manager->CreateRootWindowAsPopup(!is_devtools, is_osr_, popup, window_info, client, settings, url);
  return true;
}

void ClientHandler::NotifyFavicon(CefRefPtr<CefBinaryValue> image) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, image] {
    if (self->delegate_) self->delegate_->OnFaviconImage(image);
  });
}

void ClientHandler::OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) {
  if (icon_urls.empty() || !download_favicon_images_) return;
  // Only the first address is tried, and the result comes back through NotifyFavicon.
  browser->GetHost()->DownloadImage(icon_urls[0], true, kFaviconSize, false, new ClientDownloadImageCallback(this));
}

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& target_url,
                                  const CefString&, cef_window_open_disposition_t, bool,
                                  const CefPopupFeatures& features, CefWindowInfo& window_info,
                                  CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool*) {
  RootWindowManager* manager = Manager();
  // True cancels the popup: without a manager there would be no root window to host it.
  if (!manager) return true;
  // A page that already has a window is not opened twice. If the id no longer leads to a window,
  // the code goes on and opens a new one.
  const int id = manager->GetBrowserIdForPage(target_url);
  if (id > 0) {
    if (CefRefPtr<RootWindow> window = manager->GetWindowForBrowser(id)) {
      const std::string type = window->GetWinType();
      if (IsRoom(type)) {
        CefRefPtr<CefBrowser> shown = window->GetBrowser();
        // The same room address brings its window forward; another one is refused with a toast in
        // the requesting page, so a second class cannot start beside the first.
        if (shown && shown->GetMainFrame()->GetURL() == target_url) {
          window->Show(RootWindow::ShowNormal);
        } else {
          ShowToast(browser, kInClassToast);
        }
      } else if (type == "QOR_LOGIN" || type == "QOR_TIMETABLE" || type == "QOR_HARD_CHECK") {
        window->Show(RootWindow::ShowNormal);
      }
      // Cancelled for every window type found, also for those that get neither a toast nor a Show.
      return true;
    }
  }
  const bool with_controls = AppDoc::GetInstance()->GetWithControls() == "1";
  // The flag is negated twice on its way: "1" gives with_controls true, is_devtools false, and
  // CreateRootWindowAsPopup is asked for controls again.
  OpenPopupRootWindow(browser, !with_controls, features, window_info, client, settings, target_url);
  // False lets CEF create the popup with the window settings and client filled in above.
  return false;
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) {
  // Subframes navigate too, but only the main frame's address belongs to the window.
  if (!frame || !frame->IsMain()) return;
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, url] {
    if (self->delegate_) self->delegate_->OnAddressText(url);
  });
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString&) {
  // The window shows the application's title, never the page's.
  const std::string title = qor::win32::WideToUtf8(AppDoc::GetInstance()->GetTitle());
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, title] {
    if (self->delegate_) self->delegate_->OnTitleText(title);
  });
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (mouse_cursor_change_disabled_) browser->GetHost()->SetMouseCursorChangeDisabled(true);
  // The prefix test picks extension pages, which size themselves to their content between 20 and
  // 1000 pixels a side. The new sizes arrive in OnAutoResize.
  if (startup_url_.rfind("chrome-extension://", 0) == 0) {
    browser->GetHost()->SetAutoResizeEnabled(true, CefSize(20, 20), CefSize(1000, 1000));
  }
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserReady(browser);
  });
}

// False lets the normal close go on. The delegate learns of it through OnMain, so on another
// thread it may hear only after this method has returned.
bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserClosing(browser);
  });
  return false;
}

// The last callback for this browser. BrowserWindow answers it by releasing the handler; the
// closure's own reference keeps the handler alive during that call.
void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, browser] {
    if (self->delegate_) self->delegate_->OnBrowserGone(browser);
  });
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool is_loading, bool can_go_back,
                                         bool can_go_forward) {
  // Cleared when the first load ends; from then on OnSetFocus no longer holds back the focus.
  if (!is_loading) initial_navigation_ = false;
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, is_loading, can_go_back, can_go_forward] {
    if (self->delegate_) self->delegate_->OnLoadingState(is_loading, can_go_back, can_go_forward);
  });
}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) {
  if (frame && frame->IsMain()) {
    // What the window shows, for whoever reads the debugger output (the
    // main job's script prints the first of these).
    OutputDebugStringA(("Main frame loaded: " + RedactStartPage(frame->GetURL()) + " (" +
                        std::to_string(http_status_code) + ")\n")
                           .c_str());
    RootWindowManager* manager = Manager();
    CefRefPtr<RootWindow> active = manager ? manager->GetActiveRootWindow() : nullptr;
    HWND window = active ? active->GetWindowHandle() : nullptr;
    if (window) {
      EnumChildWindows(window, &RootWindowWin::SubclassForDragMove, reinterpret_cast<LPARAM>(this));
      // A maximised window keeps its place; any other is asked to centre itself after each main
      // frame load.
      if (!IsZoomed(window)) PostMessageW(window, kCenterWindowMessage, 0, 0);
    }
  } else if (frame) {
    const std::string name = frame->GetName();
    // Only these two named iframes are reported to the page, with name, address and HTTP status in
    // that order. An HTTP error such as 404 also ends here, so the status is what shows the
    // failure.
    if (name == "testpaper" || name == "interactive_courseware") {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("iframeloadstatu");
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      args->SetString(0, name);
      args->SetString(1, frame->GetURL());
      args->SetInt(2, http_status_code);
      browser->SendProcessMessage(PID_RENDERER, message);
    }
  }
  if (delegate_) delegate_->OnFrameLoadEnd(browser, frame, http_status_code);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int error_code,
                                const CefString& error_text, const CefString& failed_url) {
  // Also reported when a navigation is cancelled or turns into a download; the page shown must
  // then stay instead of giving way to an error page.
  if (error_code == ERR_ABORTED) return;
  if (error_code == -302 && frame && frame->GetURL().rfind("spotify:", 0) == 0) return;
  if (frame && frame->IsMain()) {
    OutputDebugStringA(("Main frame failed to load: " + RedactStartPage(failed_url) + " " + ErrorCodeName(error_code) +
                        " (" + std::to_string(error_code) + ")\n")
                           .c_str());
  }
  ShowErrorPage(frame, failed_url, error_code, error_text);
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, bool, bool) {
  // Into the framework's log, which is uploaded with the other logs: no
  // token in it.
  if (cef_get_min_log_level() <= LOGSEVERITY_INFO) {
    cef_log(__FILE__, __LINE__, LOGSEVERITY_INFO, ("OnBeforeBrowse " + RedactStartPage(url)).c_str());
  }
  return false;
}

bool ClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                     cef_window_open_disposition_t disposition, bool) {
  // Only requests for a new tab, foreground or background alike, become a root window of their
  // own. True stops the navigation in the source browser; false lets it go on there.
  if (disposition != WOD_NEW_FOREGROUND_TAB && disposition != WOD_NEW_BACKGROUND_TAB) return false;
  RootWindowManager* manager = Manager();
  if (!manager) return false;
  RootWindowConfig config;
  config.with_controls = true;
  config.with_osr = is_osr_;
  config.url = target_url;
  manager->CreateRootWindow(config);
  return true;
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString&, long long new_size,
                                   CefRefPtr<CefRequestCallback> callback) {
  // The request is answered here in either case, so true is returned for a refusal too. A size
  // equal to kMaxQuotaBytes is still granted.
  callback->Continue(new_size <= kMaxQuotaBytes);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow_os_execution) {
  // A page does not get to start programs through external protocols.
  allow_os_execution = false;
  // Only the part before the colon is logged: "tel:123" gives "tel".
  LOG4CPLUS_DEBUG(Log(), "external protocol not opened: " << url.substr(0, url.find(':')));
}

// False cancels the request, so a page with a bad certificate is never loaded; the user sees the
// certificate's details on an error page when they are available.
bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& request_url,
                                       CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback>) {
  CefRefPtr<CefX509Certificate> certificate = ssl_info ? ssl_info->GetX509Certificate() : nullptr;
  if (certificate) {
    ShowErrorPage(browser->GetMainFrame(), request_url, cert_error,
                  CertificateInfoHtml(certificate, ssl_info->GetCertStatus()));
  }
  return false;
}

bool ClientHandler::OnSelectClientCertificate(CefRefPtr<CefBrowser>, bool, const CefString&, int,
                                              const std::vector<CefRefPtr<CefX509Certificate>>& certificates,
                                              CefRefPtr<CefSelectClientCertificateCallback> callback) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  // Without the switch CEF's default choice applies. With it, the first certificate whose subject
  // has exactly the given display name is used.
  if (!command_line->HasSwitch("ssl-client-certificate")) return false;
  const std::string wanted = command_line->GetSwitchValue("ssl-client-certificate");
  if (!wanted.empty()) {
    for (const auto& certificate : certificates) {
      CefRefPtr<CefX509CertPrincipal> subject = certificate ? certificate->GetSubject() : nullptr;
      if (subject && subject->GetDisplayName() == wanted) {
        callback->Select(certificate);
        return true;
      }
    }
  }
  // No match selects none rather than leaving the request waiting.
  callback->Select(nullptr);
  return true;
}

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, fullscreen] {
    if (self->delegate_) self->delegate_->OnFullscreenState(fullscreen);
  });
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString&, const CefString&, int) {
  return false;  // the browser's own console logging applies
}

bool ClientHandler::OnAutoResize(CefRefPtr<CefBrowser>, const CefSize& new_size) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, new_size] {
    if (self->delegate_) self->delegate_->OnContentAutoResize(new_size);
  });
  return true;
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, const CefDownloadItem&, const CefString& suggested_name,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  MainContext* context = MainContext::GetInstance();
  // Without a context the path is empty, and CEF falls back to the suggested name in its temporary
  // folder. The second argument of Continue asks for the Save As dialog.
  const std::string path = context ? context->GetDownloadPath(suggested_name) : std::string();
  callback->Continue(path, true);
}

// True cancels the drag, so a file dropped on the window cannot replace the page.
bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser>, int) { return true; }

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser>, const std::vector<CefDraggableRegion>& regions) {
  std::vector<DraggableRegion> copy;
  // Copied because the closure may run after this call, when the caller's vector is no longer
  // valid.
  for (const auto& region : regions) copy.push_back({region.bounds, region.draggable});
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, copy] {
    if (self->delegate_) self->delegate_->OnDragRegions(copy);
  });
}

void ClientHandler::OnTakeFocus(CefRefPtr<CefBrowser>, bool next) {
  CefRefPtr<ClientHandler> self(this);
  OnMain([self, next] {
    if (self->delegate_) self->delegate_->OnFocusLeaving(next);
  });
}

bool ClientHandler::OnSetFocus(CefRefPtr<CefBrowser>, cef_focus_source_t) {
  // True refuses the focus. It applies only with the "no-activate" switch and until the first load
  // has ended, so a starting page does not pull the focus to its window.
  return initial_navigation_ && CefCommandLine::GetGlobalCommandLine()->HasSwitch("no-activate");
}

cef_return_value_t ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                       CefRefPtr<CefRequest> request) {
  std::string url = request->GetURL();
  // The redirect comes before the resource manager, which therefore sees the new address;
  // GetResourceHandler then asks the same manager about the request.
  if (AppDoc::GetInstance()->ApplyRedirect(url)) request->SetURL(url);
  return resource_manager_->OnBeforeResourceLoad(browser, frame, request);
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
  return resource_manager_->GetResourceHandler(browser, frame, request);
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t status) {
  // A crash is a fault: the launcher sees a non-zero exit, unlike a close.
  LOG4CPLUS_ERROR(Log(), "render process terminated, status " << static_cast<int>(status));
  // Ends the whole process from within the callback; windows are not closed in the usual way, and
  // local objects are not destroyed.
  std::exit(kCrashExitCode);
}

void ClientHandler::OnPluginCrashed(CefRefPtr<CefBrowser>, const CefString& plugin_path) {
  LOG4CPLUS_ERROR(Log(), "plug-in crashed: " << plugin_path);
  std::exit(kCrashExitCode);
}

}  // namespace client
