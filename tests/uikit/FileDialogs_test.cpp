// The file dialogs' answer as the renderer gets it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef/cefclient/browser/file_dialogs.h"

namespace {

struct JoinCase {
  std::vector<CefString> paths;
  const char* joined;
};

TEST(FileDialogs, ChosenPathsJoinWithABarBetweenEveryTwo) {
  const JoinCase cases[] = {
      {{}, ""},
      {{"/a/board.pdf"}, "/a/board.pdf"},
      {{"/a/1.pdf", "/a/2.pdf"}, "/a/1.pdf|/a/2.pdf"},
      {{"", "/a/2.pdf", "/a/3.pdf"}, "|/a/2.pdf|/a/3.pdf"},  // an empty first path keeps its place
      {{"/a/1.pdf", ""}, "/a/1.pdf|"},
  };
  for (const JoinCase& c : cases) {
    std::vector<std::string> answers;
    CefRefPtr<client::DialogCallback> callback = new client::DialogCallback(
        [&](std::string joined) { answers.push_back(joined); }, new client::DialogState);
    callback->OnFileDialogDismissed(0, c.paths);
    callback->OnFileDialogDismissed(0, c.paths);  // the completion runs once
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.joined);
  }
}

}  // namespace
