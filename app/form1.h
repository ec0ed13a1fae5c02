#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <QMargins>
#include <QWidget>

#include "protocol/codec/frames.h"
#include "serial/device/serial_port.h"
#include "ui/widgets/open_dialog.h"
#include "ui/widgets/timer.h"
#include "ui_form1.h"

namespace tavel {

class CEnumSerial;
// Handlers take the object whose event ran them, as the design's do.
using TObject = QObject;

// The tool's one window: its controls come from the form description
// (ui/form1.ui) under their design names; it owns all of the tool's state.
// Its handlers live in the files of the subsystems that own them.
class TForm1 : public QWidget, public Ui::Form1 {
 public:
  TForm1();
  ~TForm1() override;

  // lblParam1 .. lblParam6, for the handlers that go through them in order.
  std::array<QLineEdit*, 6> lblParam{};

  std::unique_ptr<ui::TTimer> Timer1;
  std::unique_ptr<ui::TTimer> Timer2;
  std::unique_ptr<ui::TTimer> Timer3;
  std::unique_ptr<ui::OpenFileDialog> OpenDialog1;

  // Controller state, in declaration order; owners noted.
  std::uint32_t MinRxQueue = 0;                   // receive poller
  std::uint8_t PendingAction = 0;                 // firmware upload; the link test reads it
  std::uint8_t* DataCursor = nullptr;             // settings command, while it fills Data
  CommandFrame TxFrame;                           // frames
  std::string FirmwarePath;                       // firmware upload
  std::uint32_t NewDeviceId = 0;                  // device ID command
  std::array<std::uint8_t, 65535> ImageBuffer{};  // firmware upload
  bool ImageLoaded = false;
  std::uint32_t ImageSize = 0;
  std::uint16_t BlockCount = 0;
  std::uint16_t BlockIndex = 0;
  std::uint16_t TestIndex = 0;                // link test
  std::array<char, 5> FrameMarker{};          // frames
  QueueStatus ComStat;                        // port connection, within one send
  std::array<std::uint8_t, 3000> RxBuffer{};  // receive poller; only 0..70 written
  std::int32_t ErrorCount = 0;                // receive poller and link test
  std::uint8_t* RxFrame = nullptr;            // frames
  std::unique_ptr<CEnumSerial> EnumSerial;    // port discovery
  std::uint8_t EchoMode = 0;                  // port connection
  std::tm EchoClock{};                        // port connection, within one echo wait
  std::unique_ptr<SerialPort> hComPort;       // port connection; null = closed

  // Seams to the system, replaced by tests.
  std::function<OpenResult(const std::string& name)> PortOpener = OpenSerialPort;
  std::function<void(int ms)> Pause;
  std::function<std::tm()> LocalClock;
  // Told of each response frame once it has been handled; the command line
  // follows an exchange by it.
  std::function<void(char code)> ResponseSeen;

  // Main controller (app/form1.cpp).
  bool ReadyForCommand();
  // Centres the window by its outer size: its client size and `frame`.
  void CentreOnScreen(const QMargins& frame);

  // Operator window (ui/).
  void SetRussianTexts();
  void ButClearClick(TObject* Sender);
  void Intrval_LblChange(TObject* Sender);
  void Lbl_ID_devChange(TObject* Sender);

  // Port connection (serial/port_connection.cpp).
  void Open_portClick(TObject* Sender);
  std::uint8_t OpenPort(const std::string& name, std::uint32_t baudRate);
  bool IsPortOpen() const;
  void SetRts(char letter);
  void SetDtr(char letter);
  void PurgeReceiveQueue();
  std::uint8_t ReadPortSettings(LineFormat& format);
  std::uint8_t WritePortSettings(const LineFormat& format);
  std::int32_t ReadPort(std::uint8_t* buffer, std::uint32_t count);
  // The receive path's queue query and wait for input; a failed query of a
  // line that went away closes the port.
  bool QueryPort(QueueStatus& status);
  void WaitForPortInput(std::uint32_t count, int timeoutMs);
  bool Transmit(const std::uint8_t* bytes, std::uint32_t count);
  bool DrainEcho(const std::uint8_t* sent, std::uint32_t count);
  bool TakeEcho(const std::uint8_t* sent, std::uint32_t count);
  // After a failed queue query or read: closes the port if its line went
  // away and says so once; false when the port is open and alive.
  bool DropHungUpPort();
  void Timer2Timer(TObject* Sender);
  void ChckBxHrdCtrlClick(TObject* Sender);

  // Port discovery (serial/port_discovery.cpp).
  void FillPortList();
  void ListCOMPORTSChange(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);

  // Frames over TxFrame and RxBuffer, and the one send step (protocol/command_frame.cpp).
  std::uint16_t SealCommandFrame();
  std::uint8_t CheckResponseFrame();
  std::uint8_t CheckPayloadSum();
  // Writes the frame's head, seals it and sends it; true when it went out.
  bool SendCommand(char code, std::uint16_t number, std::uint16_t length);
  bool SendTxFrame();

  // Receive poller (protocol/receive_poller.cpp).
  void Timer1Timer(TObject* Sender);
  void DispatchResponse(char code);
  void HandleRepeatRequest();
  bool WaitForFrameRest();

  // Transmission settings and device ID (operations/settings_and_id.cpp).
  void ButChngPLLsetClick(TObject* Sender);
  void ButCh_ID_devClick(TObject* Sender);

  // Clock settings and extended parameters (operations/clock_and_params.cpp).
  void ButChngFREQClick(TObject* Sender);
  void ButCHEXTPARAMClick(TObject* Sender);
  void ShowClockSettings(const std::uint8_t* payload);

  // Link test (operations/link_test.cpp).
  void But_TestClick(TObject* Sender);
  void SendTestFrame();
  void HandleTestResponse();

  // Firmware upload (operations/firmware_upload.cpp).
  void Find_New_SWClick(TObject* Sender);
  bool LoadFirmwareImage(const std::string& path);
  void ButChangeSWClick(TObject* Sender);
  void BeginUpload();
  bool SendNextBlock();
  bool HandleUploadStart();  // true when a frame went to the send step
  bool HandleNextBlock();
  void HandleUploadEnded();

  // Loader mode (operations/loader_mode.cpp).
  void Timer3Timer(TObject* Sender);
  void HandleLoaderReady();
  void HandleLoaderLeft();
  void ButExitClick(TObject* Sender);
  bool ButStayBLClick(TObject* Sender);

 protected:
  bool event(QEvent* event) override;

 private:
  void SetUpControls();  // ui/window_setup.cpp
  void WireHandlers();
  void CentreOnceFrameKnown();
  void ScanPortsAfterFirstPaint();
  bool centredWithFrame_ = false;
  bool paintedOnce_ = false;
};

// The one window of the program, made by the entry.
extern std::unique_ptr<TForm1> Form1;

// Where a window of the given size goes on the given screen: each half is
// truncated first, and nothing is clamped.
struct ScreenPlace {
  int left;
  int top;
};
ScreenPlace CentredPlace(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

}  // namespace tavel
