/*
 * Turns the command line into an AppOptions and writes the manual page from the same option table.
 * ParseOptions lets Describe bind the options to the caller's struct, has CLI11 parse argv, then
 * checks the size and fills in folders that were not given. ManPage builds a table of its own and
 * reads the names and descriptions back out, so an option added in Describe reaches both outputs.
 */
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>

#include "engine/platform/UserDataFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#ifndef ROPEPOSE_VERSION
#define ROPEPOSE_VERSION "0"
#endif

namespace app {
namespace {

constexpr const char* kSummary = "drag rope heads onto the limbs, hold the winches, strike the pose";

// Texts the option table only parses into; AppOptions takes them after checking.
struct RawOptions {
  std::string size;
  bool manPage = false;
};

// The option table: what --help prints and the manual page lists, in this order.
void Describe(CLI::App& cli, AppOptions& o, RawOptions& raw) {
  // CLI11 keeps references to the bound fields, so `o` and `raw` must outlive the parse. Defaults
  // in the texts are written by hand and must follow AppOptions and the run loops.
  cli.set_version_flag("--version", std::string("ropepose ") + ROPEPOSE_VERSION, "Print the version and exit");
  cli.add_flag("--headless", o.headless, "Run without a window, at a fixed frame time");
  // The check refuses negative numbers, so AppOptions' -1 can only mean that --frames was left
  // out; 0 is accepted and runs no frame.
  cli.add_option("--frames", o.frames, "Stop after N frames (headless default 600)")
      ->option_text("N")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--dt", o.dt, "Fixed frame time in seconds (default 1/60)")->option_text("S")->check(CLI::Range(0.0001, 1.0));
  cli.add_option("--data-dir", o.dataDir,
                 "Folder for settings, saves, event logs and screenshots (default $XDG_DATA_HOME/ropepose or "
                 "~/.local/share/ropepose)")
      ->option_text("DIR");
  cli.add_option("--assets", o.assetDir,
                 "Folder of the game's files (default: share/ropepose beside the program's bin folder, else the "
                 "source tree's assets)")
      ->option_text("DIR");
  cli.add_option("--build-list", o.buildList, "Build list file (default build.json in the assets folder)")->option_text("FILE");
  cli.add_option("--level", o.level, "Start at build index K (0 is the boot scene)")
      ->option_text("K")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--input", o.inputFile, "Scripted pointer input (JSON list of frame-stamped press/move/release)")
      ->option_text("FILE");
  cli.add_option("--seed", o.seed, "Random seed; the same arguments give the same run")->option_text("N");
  cli.add_option("--size", raw.size, "Window size (default 540x960, portrait)")->option_text("WxH");
  cli.add_flag("--fullscreen", o.fullscreen, "Fullscreen window");
  cli.add_option("--screenshot", o.screenshot, "Write a PNG of the last frame to FILE")->option_text("FILE");
  cli.add_flag("--autoplay", o.autoplay, "Play each level's solution through the pointer, as a demo");
  cli.add_flag("--no-shots", o.noShots, "With --autoplay, keep no pictures of the levels");
  cli.add_flag("--frame-times", o.frameTimes, "Print each level's median frame figures (engine frame; with a window also work and interval, ms)");
  // Hidden: the build writes the manual page with it.
  cli.add_flag("--man-page", raw.manPage, "Print the manual page (roff)")->group("");
}

// Text for roff: backslashes doubled, minus signs written as such, no line starting with a dot.
std::string Roff(const std::string& text) {
  // Works one character at a time: "--dt" becomes "\-\-dt". Only the start of the whole result is
  // tested for a control character, so the text must be a single line.
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // roff reads a line starting with a dot or apostrophe as a request instead of printing it; the
  // zero-width \& in front keeps it text, so ".5" becomes "\&.5".
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::string DefaultDataDir() { return engine::platform::UserDataFolder::Default(); }

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  // The link names the executable itself even when argv0 is a bare name found through PATH. Where
  // it cannot be read, `ec` takes the error and argv0 serves instead.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.string();
  return argv0 ? argv0 : "";
}

std::string FindAssetFolder(const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!program.empty()) {
    // Links are resolved first, so a link to the program leads to its real folder. Two steps up
    // from /usr/bin/ropepose is /usr, which gives /usr/share/ropepose.
    fs::path exe = fs::weakly_canonical(fs::absolute(program, ec), ec);
    fs::path installed = exe.parent_path().parent_path() / "share" / "ropepose";
    if (!ec && fs::is_directory(installed, ec)) return installed.string();
  }
  fs::path source = fs::path(ROPEPOSE_SOURCE_DIR) / "assets";
  if (fs::is_directory(source, ec)) return source.string();
  return {};
}

std::string ManPage() {
  CLI::App cli;
  AppOptions o;
  RawOptions raw;
  Describe(cli, o, raw);
  std::ostringstream m;
  m << ".TH ROPEPOSE 6 \"\" \"ropepose " << ROPEPOSE_VERSION << "\" \"Games\"\n"
    << ".SH NAME\nropepose \\- " << Roff(kSummary) << "\n"
    << ".SH SYNOPSIS\n.B ropepose\n[\\fIoptions\\fR]\n"
    << ".SH DESCRIPTION\nA 3D rope\\-and\\-winch puzzle game for touch screens, played with the mouse or a touch "
       "screen. Drag a rope head onto a limb of a rigged character, then press and hold its winch to reel the rope "
       "in. Bring every character into the level's target pose to win; strain one rope too far against another and "
       "a limb tears off.\n"
    << ".PP\nWith a display the game opens a window and plays until it is closed. A headless run plays a fixed "
       "number of frames at a fixed frame time and ends with one line: frames, active scene, elapsed game time and "
       "a hash of the world state. Two runs with the same arguments print the same hash.\n"
    << ".SH OPTIONS\n";
  for (const CLI::Option* opt : cli.get_options()) {
    // CLI11 marks a hidden option by an empty group, which keeps --man-page off the page as well.
    if (opt->get_group().empty()) continue;
    std::string names = opt->get_name(false, true);  // "-h,--help"
    // The search resumes past the comma and space just written: in "-h,--help" the comma is at 2
    // and the next search starts at 4. Resuming at 2 would find the same comma forever.
    for (size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) names.replace(at, 1, ", ");
    m << ".TP\n\\fB" << Roff(names) << "\\fR";
    if (!opt->get_option_text().empty()) m << " \\fI" << Roff(opt->get_option_text()) << "\\fR";
    // The full stop is added here, so descriptions in the table end without one.
    m << "\n" << Roff(opt->get_description()) << ".\n";
  }
  m << ".SH FILES\n"
    << ".TP\n\\fI$XDG_DATA_HOME/ropepose\\fR, \\fI~/.local/share/ropepose\\fR\n"
       "The player's settings, progress, event logs and screenshots (unless \\fB\\-\\-data\\-dir\\fR names another "
       "folder). \\fIplatform.json\\fR there may give the build settings below.\n"
    << ".TP\n\\fI/usr/share/ropepose\\fR\nThe game's scenes, templates, tuning, poses and sounds.\n"
    << ".SH ENVIRONMENT\n"
    << ".TP\n\\fBROPEPOSE_ATTRIBUTION_TOKEN\\fR\nInstall\\-attribution app token (12 lowercase letters and "
       "digits); without it attribution stays off.\n"
    << ".TP\n\\fBROPEPOSE_PRIVACY_URL\\fR\nThe privacy policy address the settings panel opens (http or https).\n"
    << ".TP\n\\fBSDL_AUDIODRIVER\\fR\nA headless run stays silent unless this names an audio driver.\n"
    << ".SH EXIT STATUS\n0 when the run ended normally; 1 when the game could not start (a file refused, no "
       "window); 2 for bad arguments.\n";
  return m.str();
}

std::optional<int> ParseOptions(int argc, char** argv, AppOptions& o) {
  CLI::App cli{std::string("ropepose: ") + kSummary + "."};
  RawOptions raw;
  Describe(cli, o, raw);
  try {
    // --help and --version also leave the parser as a ParseError; exit() prints their text and
    // returns 0, or prints the error and returns its code.
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  if (raw.manPage) {
    std::fputs(ManPage().c_str(), stdout);
    return 0;
  }
  // Counting the uses tells an explicit --dt from the default even when the values are equal; a
  // windowed run replaces its measured frame time only then.
  o.dtGiven = cli.get_option("--dt")->count() > 0;
  if (!raw.size.empty()) {
    int w = 0, h = 0;
    char x = 0;
    // All three fields must be filled: "540x960" gives 540, 'x' and 960, while "540" fills one and
    // is refused. Nothing reaches `o` until both sides lie within 64 to 16384.
    if (std::sscanf(raw.size.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 ||
        w > 16384 || h > 16384) {
      std::fprintf(stderr, "--size: expected WxH such as 540x960, got '%s'\n", raw.size.c_str());
      return 2;
    }
    o.width = w;
    o.height = h;
  }
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
#ifndef __EMSCRIPTEN__
  // In the browser the files are packed at the root, where the engine looks by default.
  if (o.assetDir.empty()) o.assetDir = FindAssetFolder(ProgramPath(argc > 0 ? argv[0] : nullptr));
#endif
  return std::nullopt;
}

}  // namespace app
