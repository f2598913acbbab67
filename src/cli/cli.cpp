/*
 * Holds the table of subcommands and the dispatcher. run answers help and version requests itself
 * and otherwise hands the remaining arguments to the function of the table entry whose name
 * matches the first argument. The same table, with the intro and notes strings, feeds both
 * printHelp and helpText, so adding a command takes a row here and a function declared in
 * commands.h. usageError formats usage problems on one line with a pointer to --help and returns
 * the usage exit code, which callers return directly.
 */
#include "cli.h"

#include <ostream>

#include "commands.h"
#include "json_writer.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

// The order here is the order --help lists the commands. Names should be unique, since run takes
// the first entry that matches. Each synopsis is printed as it stands after a two-space indent, so
// its continuation lines carry their own indentation.
constexpr CommandInfo kCommands[] = {
    {"xover",
     "xover --type full|lowpass|highpass|bandpass [--model butterworth|linkwitz]\n"
     "        [--lo-freq HZ --lo-slope DB] [--hi-freq HZ --hi-slope DB] [--invert] [--packet P,C]\n"
     "      Designs a crossover and prints its sections and the unit's stage parameters;\n"
     "      with --packet, also the 64-byte crossover packet for preset P, channel C (hex).",
     cmdXover},
    {"eq",
     "eq --band K --gain DB\n"
     "      Designs equaliser band K (0 to 30) at a gain in dB and prints its section.",
     cmdEq},
    {"response",
     "response [xover options] [--eq-gains G0,G1,...,G30]\n"
     "  response --setup FILE [--preset A|B] --output N [--curve eq|xover|combined]\n"
     "  response --setup FILE [--preset A|B] --sum N,N,...\n"
     "      Prints a magnitude response on the chart's 6821 frequency points\n"
     "      (x = log10(Hz), y = dB): of the options' crossover, equaliser or both, or\n"
     "      of output N (0 to 7) of a setup file, or the acoustic sum of outputs.",
     cmdResponse},
    {"setup",
     "setup new -o FILE | setup show FILE | setup check FILE [--expansion 0|1]\n"
     "      Writes the factory setup, prints what a setup or preset file holds, or\n"
     "      checks a file as the program would load it.",
     cmdSetup},
    {"preset",
     "preset check FILE --setup SETUP [--preset A|B]\n"
     "      Whether a preset file can be loaded into that preset of the setup.",
     cmdPreset},
    {"firmware",
     "firmware check FILE [--unit-version A.B.C.D] [--rescue]\n"
     "      Checks a firmware image, against the unit's firmware version if given.",
     cmdFirmware},
    {"device",
     "device info | device read -o FILE | device write FILE [--finalize] | device reset\n"
     "  device firmware IMAGE [--rescue]\n"
     "      each with [--simulated-unit[=STATEFILE] | --unit-socket PATH] [--packet-log FILE]\n"
     "      Talks to the T5 DSP on USB, to the simulated unit (whose finalized setup and\n"
     "      firmware survive in STATEFILE), or to a simulated unit that sim serve offers at\n"
     "      PATH. --packet-log writes every report exchanged, one line each: seconds,\n"
     "      > to the unit or < from it, the command, the 64 bytes in hex. Without a unit:\n"
     "      exit 1, \"T5 DSP not found.\" One program at a time should talk to the unit:\n"
     "      every program that has it open hears every reply it sends.",
     cmdDevice},
    {"sim",
     "sim serve --socket PATH [--state FILE] [--firmware-version A.B.C.D] [--loader] [--no-expansion]\n"
     "  sim unplug --socket PATH | sim plug --socket PATH\n"
     "      Serves one simulated T5 DSP at a Unix socket until SIGINT or SIGTERM (a power\n"
     "      cut), for t5dsp and device commands given --unit-socket PATH; prints one JSON\n"
     "      line once it serves. The socket's folder must be yours and writable by you\n"
     "      alone; other users are refused. unplug and plug pull and reinsert its cable:\n"
     "      the unit keeps running, the programs see a removal and an arrival.",
     cmdSim},
    {"lang",
     "lang check FILE | lang list [FOLDER]\n"
     "      Whether a language file is accepted, and if not the first rule it breaks; or\n"
     "      the accepted languages of a folder (default: the program's Lang folders).",
     cmdLang},
    {"online",
     "online check [--unit-version A.B.C.D] [--service URL] [--probe URL]\n"
     "  online link login|register|manual|tutorial|language-pack [--serial S] [--lang CODE] [--service URL]\n"
     "      Asks the web service whether newer software or firmware exists (exit 1 when it\n"
     "      cannot be reached or gives no answer), or prints the address of one of its pages\n"
     "      (register needs the unit's serial; manual and language-pack take a language code,\n"
     "      else the help language's). The preferences ServiceUrl, ProbeUrl and OnlineTimeout\n"
     "      give the service, the address the reachability probe connects to and the time-out.",
     cmdOnline},
    {"export-coeffs",
     "export-coeffs SETUP [--preset A|B] -o FILE\n"
     "      Writes the preset's designed coefficients as a C header.",
     cmdExportCoeffs},
};

// Printed first by --help; its exit code line must agree with kExitOk, kExitFailure and kExitUsage
// in cli.h.
constexpr std::string_view kIntro =
    "t5dsp-cli: the headless front end of the T5 DSP configuration program.\n"
    "JSON goes to standard output, messages to standard error.\n"
    "Exit codes: 0 success, 1 failure, 2 bad usage.\n"
    "Usage: t5dsp-cli COMMAND [ARGUMENTS...] | t5dsp-cli --help | t5dsp-cli --version\n";

// Printed after the command list; these notes describe options that several commands share.
constexpr std::string_view kNotes =
    "Crossover options: --lo-freq and --lo-slope describe the low-pass corner, which in\n"
    "a band pass is the lower edge; --hi-freq and --hi-slope the high-pass corner, the\n"
    "upper edge of a band pass. Frequencies are 1 to 23999 Hz, slopes 6, 12, 18 or 24 dB\n"
    "per octave; options the type does not use default to 1000 Hz and 12 dB. The model\n"
    "defaults to linkwitz, which builds only 12 and 24 dB slopes.\n\n"
    "Commands reading setup files take --expansion 0|1, the unit's expansion input to\n"
    "check the file against; without it, the file's own is assumed.\n";

void printHelp(std::ostream& out) {
  out << kIntro << "\nCommands:\n";
  // Each command's synopsis is followed by a blank line.
  for (const CommandInfo& c : kCommands) out << "  " << c.synopsis << "\n\n";
  out << kNotes;
}

}  // namespace

// The views point at constexpr data with static storage, so they stay valid for the whole run.
HelpText helpText() { return {kIntro, kCommands, kNotes}; }

void printVersion(std::ostream& out) {
  const auto& v = kProgramVersion.parts;
  // The version's four parts are joined with dots.
  out << "t5dsp-cli " << v[0] << "." << v[1] << "." << v[2] << "." << v[3] << "\n";
}

int usageError(Io& io, std::string_view command, std::string_view message) {
  // Usage messages quote what was given, which may hold line breaks.
  io.err << "t5dsp-cli " << command << ": " << oneLine(message) << " (see t5dsp-cli --help)\n";
  return kExitUsage;
}

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  Io io{out, err};
  // With no arguments, help goes to the error stream with exit code 2, whereas asking for help
  // prints to out and exits 0.
  if (args.empty()) {
    printHelp(err);
    return kExitUsage;
  }
  const std::string_view name = args[0];
  // Only the first argument is tested; a "--help" after a command name goes to that command's own
  // parser.
  if (name == "--help" || name == "-h" || name == "help") {
    printHelp(out);
    return kExitOk;
  }
  if (name == "--version") {
    printVersion(out);
    return kExitOk;
  }
  for (const CommandInfo& c : kCommands)
    if (c.name == name) return c.run(args.subspan(1), io);
  // The unknown name comes from the user and may hold line breaks, hence oneLine.
  err << "t5dsp-cli: unknown command '" << oneLine(name) << "' (see t5dsp-cli --help)\n";
  return kExitUsage;
}

}  // namespace t5::cli
