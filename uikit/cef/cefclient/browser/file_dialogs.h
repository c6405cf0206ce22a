#pragma once
// The page's two file dialogs: the system's Open dialog for "SelectFileMessage"
// and the browser's Save dialog for the whiteboard ("onSaveBlackBoard").
// UI thread only.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "cef/cef_browser.h"

namespace client {

// Shared by the maker and the dialog in progress; its fields are touched on
// the UI thread only.
class DialogState : public CefBaseRefCounted {
 public:
  int mode_ = FILE_DIALOG_OPEN;
  // The filter to preselect: the user's last choice.
  int selected_filter_ = 0;

 private:
  IMPLEMENT_REFCOUNTING(DialogState);
};

class DialogCallback : public CefRunFileDialogCallback {
 public:
  using Completion = std::function<void(std::string)>;
  DialogCallback(Completion completion, CefRefPtr<DialogState> state);
  // Calls the completion once with the chosen paths joined by "|" (empty on
  // cancel).
  void OnFileDialogDismissed(int selected_accept_filter, const std::vector<CefString>& file_paths) override;

 private:
  Completion completion_;
  CefRefPtr<DialogState> dialog_state_;
  IMPLEMENT_REFCOUNTING(DialogCallback);
};

// One per process, made on first use and kept to the end.
class DialogMaker : public CefBaseRefCounted {
 public:
  static bool ShowDialog(CefRefPtr<CefBrowser> browser, DialogCallback::Completion completion, int mode,
                         const std::vector<CefString>& accept_filters, const std::string& default_file_path,
                         const std::string& title);
  void Run(CefRefPtr<CefBrowser> browser, DialogCallback::Completion completion, int mode,
           const std::vector<CefString>& accept_filters, const std::string& default_file_path,
           const std::string& title);
  // Tests: forgets the remembered filter choice, as a new process would.
  static void ResetForTesting();

 private:
  static CefRefPtr<DialogMaker> Instance();
  CefRefPtr<DialogState> dialog_state_;
  IMPLEMENT_REFCOUNTING(DialogMaker);
};

// "SelectFileMessage": the Open dialog, modal; the chosen path goes back to
// the renderer as "SelectFileMessage", nothing on cancel.
void RunOpenFileDialog(CefRefPtr<CefBrowser> browser);
// "onSaveBlackBoard": the Save dialog; its answer goes back as
// "onSaveBlackBoardRender" (empty on cancel).
void RunSaveBoardDialog(CefRefPtr<CefBrowser> browser, const std::string& suggested_name);

// Files the page was given through the Open dialog are registered with the
// local file scheme by this hook (set by the scheme's owner); may be empty.
void SetChosenFileHook(std::function<void(const std::string&)> hook);

}  // namespace client
