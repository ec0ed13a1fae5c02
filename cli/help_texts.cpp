/*
 * Holds the command line's usage text and puts it together for the general help or for one
 * command. The overview, the options shared by port commands and the exit codes are separate raw
 * strings, and kCommandHelp pairs each command with its own usage text. HelpText joins these parts
 * according to the command asked for, and falls back to the general text for a command without an
 * entry.
 */
#include "cli/help_texts.h"

namespace tavel::cli {
namespace {

// The raw string ends with an empty line, so the part appended after it starts one line further
// down; kCommonOptions ends the same way, while kExitCodes ends with a single line break and
// closes any text it is part of.
constexpr const char* kOverview = R"(Usage:
  tavel-cli --version                            the version
  tavel-cli ports [--json]                       the port list as the window shows it, with each port's device
  tavel-cli upload --port N FILE [--yes|--no]    link test, then the firmware upload of FILE
  tavel-cli settings --port N --interval M [--full] [--low-power]
  tavel-cli id --port N NNNN                     a new four-digit device ID
  tavel-cli clock --port N --sensor K --read     ask for the clock settings and print them
  tavel-cli clock --port N --sensor K [--pllm V] [--plln V] [--pllp V] [--ahb V] [--hclk V] [--apb1 V]
                   [--smpl V] [--full V]
  tavel-cli params --port N P1 P2 P3 P4 P5 P6    the six extended parameters
  tavel-cli link-test --port N
  tavel-cli exit-loader --port N                 send the sensor back to normal operation
  tavel-cli monitor --port N                     print the sensor's messages and events until Ctrl+C

Each command opens the port, waits for the loader's announcement, does its work through the same
window logic as the buttons (tavel-tool, the window, without showing it), waits for the sensor's answer
that ends it, closes the port and exits. Every word is checked before the port is opened: a value out of
its range exits with 2 and nothing is sent. Message boxes go to standard error as "caption: text".

)";

// Appended to every command's help except that of ports, which opens no port and does not take
// these options.
constexpr const char* kCommonOptions = R"(Options of every command on a port:
  --port N         the port number as the window's port field takes it (7), COM7 or \\.\COM7 (the ports
                   directory $TAVEL_PORTS_DIR first, then the fixed scheme), or a device path such as
                   /dev/ttyUSB0 or /dev/serial/by-id/...; given once. A list 3,4,7 runs the command on every
                   port at once, one process per port, and exits with the highest code
  --echo           the line has no hardware direction control: echo mode
  --trace FILE     write the line trace to FILE (FILE.COM<n> for each port of a list)
  --json           one JSON object per port on standard output at the end: tool, version, started (UTC),
                   port, port_name, device, command, result, exit_code, error and error_text when it failed,
                   seconds, the sensor's log and the command's own figures
  --quiet          no status lines: only the result and the errors
  --wait-loader S  seconds to wait for the loader's announcement after the port opens (default 30)
  --stall S        seconds without an answer from the sensor before the command fails (default 10)
  --help           this text

)";

// Appended to every help text, the general one included, so each help shows the full list of
// codes.
constexpr const char* kExitCodes = R"(Exit codes:
  0    done
  1    failed otherwise: a message the command line does not know, or a port's process that ended
       without its report
  2    usage error: a word refused (nothing was opened or sent), or a --trace file that cannot be written
  3    the port cannot be opened
  4    no loader announcement within --wait-loader
  5    the link test found errors and the answer was No (or no answer was given)
  6    the repeat limit was reached ("Много ошибок!")
  7    the sensor stopped answering for --stall seconds
  8    the firmware file was refused
  9    the line went away (unplugged) or could not be read
  10   echo mode, and the frame sent did not come back (the line has direction control: drop --echo)
  130  interrupted by Ctrl+C (SIGINT): the port was closed and the report says what was done
  143  interrupted by SIGTERM, Ctrl+Break or the console closing
With several ports the highest code of all.
)";

// One command's own help text.
struct CommandHelp {
  Command command;
  const char* text;
};

// HelpText searches the table in order and uses the first entry whose command matches, so a
// duplicate entry would never be shown. A command with no entry here gets the general text.
constexpr CommandHelp kCommandHelp[] = {
    {Command::Ports, R"(Usage: tavel-cli ports [--json]

Lists the PC's COM ports as the window's port list shows them, each with the device it opens and what
the system knows of its adapter: description, maker, USB vendor:product ID, serial number, and the stable
/dev/serial/by-id link (Windows: the hardware ID).
  --json   one JSON object per port: port, entry, device, description, manufacturer, vendor_id,
           product_id, serial_number, by_id, hardware_id

)"},
    {Command::Upload, R"(Usage: tavel-cli upload --port N FILE [--yes|--no]

Reads the firmware image FILE (at most 65535 bytes) as the window's file button does, runs the link test
and uploads the image in 128-byte blocks; ends with the sensor's 'Q'. A progress bar goes to standard
error on a terminal (one line per port), plain lines every few seconds otherwise. The JSON report adds
image, bytes, sha256, blocks, blocks_sent, link_test_errors, link_test_seconds and upload_seconds.
  --yes, --no   the answer to "Продолжить?" when the link test found errors; without either the
                upload stops there with code 5

)"},
    {Command::Settings, R"(Usage: tavel-cli settings --port N --interval M [--full] [--low-power]

Sends the transmission settings as "Выполнть" does; ends with the sensor's 'P'.
  --interval M   minutes between transmissions, a whole number from 1 to 10
  --full         send the FULL signal when the draw-out mechanism trips
  --low-power    reduced transmit power

)"},
    {Command::Id, R"(Usage: tavel-cli id --port N NNNN

Sends the new device ID NNNN, exactly four digits (0000 to 9999), as "CHANGE ID" does; ends with the
sensor's 'I'.

)"},
    {Command::Clock, R"(Usage: tavel-cli clock --port N --sensor K --read
       tavel-cli clock --port N --sensor K [--pllm V] [--plln V] [--pllp V] [--ahb V] [--hclk V]
                        [--apb1 V] [--smpl V] [--full V]

With --read asks for the clock settings of sensor number K (1 to 4) as "Read" does; otherwise writes the
values given as "CHANGE" does, each field left out meaning "no value". Each value is a whole number from
0 to 65535, --hclk from 0 to 4294967295. Ends with the sensor's 'J' and prints the eight values it answered.

)"},
    {Command::Params, R"(Usage: tavel-cli params --port N P1 P2 P3 P4 P5 P6

Writes the six extended parameters, whole numbers from -2147483648 to 2147483647, as "CHANGE EXT PARAM"
does; ends with the sensor's 'Z'.

)"},
    {Command::LinkTest, R"(Usage: tavel-cli link-test --port N

Sends the twelve test frames; ends with the twelfth 'T'. Exits with 5 when the test found errors.

)"},
    {Command::ExitLoader, R"(Usage: tavel-cli exit-loader --port N

Sends the sensor back to normal operation as "Штатная работа" does; ends with the sensor's 'O'.

)"},
    {Command::Monitor, R"(Usage: tavel-cli monitor --port N

Opens the port and prints the sensor's messages and the loader's coming and going until Ctrl+C; answers
the sensor's request to stay in its loader as the window does. Does not wait for the loader. Ends with 0
only when the sensor closes the port ('X'); Ctrl+C gives 130. With --json one JSON object per event as it
happens (time, event, and its text or state), then the report.

)"},
};

}  // namespace

// Without a command, the overview, common options and exit codes are joined in that order.
std::string HelpText(std::optional<Command> command) {
  if (!command) return std::string(kOverview) + kCommonOptions + kExitCodes;
  for (const CommandHelp& help : kCommandHelp) {
    if (help.command != *command) continue;
    // Ports takes no port options, so its text is followed only by the exit codes.
    if (*command == Command::Ports) return std::string(help.text) + kExitCodes;
    return std::string(help.text) + kCommonOptions + kExitCodes;
  }
  // Reached for a command that has no entry in kCommandHelp, such as Command::Help; it then gives
  // the same text as no command.
  return HelpText(std::nullopt);
}

}  // namespace tavel::cli
