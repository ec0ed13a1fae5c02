// The boxes' native titles on the Windows platform (under Wine on a display).
// windows.h comes last: its MB_ macros would rename the seam's constants.
#include "ui/widgets/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>

#include <windows.h>

namespace tavel::ui {
namespace {

// The native title of the box a call shows, read once it is on screen; the
// box is then closed as the operator would.
std::wstring NativeTitleOfBox(const std::string& caption) {
  std::wstring title = L"(no box appeared)";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->isVisible()) return;
    wchar_t text[256] = {};
    GetWindowTextW(reinterpret_cast<HWND>(box->winId()), text, 256);
    title = text;
    box->close();
  });
  poll.start(20);
  SystemMessageBox(BoxReason::NotDigits, "text", caption, MB_TASKMODAL | MB_ICONINFORMATION);
  return title;
}

TEST(MessageBoxOnWindows, CaptionIsTheNativeTitleEvenWhenEmpty) {
  EXPECT_EQ(NativeTitleOfBox(""), L"");
  EXPECT_EQ(NativeTitleOfBox("ERR "), L"ERR ");
  EXPECT_EQ(NativeTitleOfBox("warning!"), L"warning!");
}

}  // namespace
}  // namespace tavel::ui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("tavel-tool");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
