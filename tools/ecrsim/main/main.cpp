// ecrsim: the simulated register as a program, for demos, integrators and manual tests.
#include <fstream>
#include <iostream>
#include <sstream>

#include "command_line.h"
#include "platform/console.h"
#include "platform/stop_request.h"
#include "platform/utf8_path.h"
#include "simulator.h"

namespace {

using namespace meridox;
using namespace meridox::ecrsim;

// Applies the rules file, if any; false (with the reason on stderr) when it cannot be used.
bool ApplyRulesFile(Simulator& sim, const std::string& file) {
  // An empty name means no rules file was given, which is not an error.
  if (file.empty()) {
    return true;
  }
  std::ifstream in(platform::PathFromUtf8(file), std::ios::binary);
  if (!in) {
    std::cerr << "ecrsim: cannot read " << file << "\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The whole file is parsed before anything is applied, so a file with an error changes nothing
  // in the simulator.
  const ParseResult rules = ParseFaultRules(text.str());
  if (!rules.ok) {
    std::cerr << "ecrsim: " << file << ": " << rules.error << "\n";
    return false;
  }
  sim.Apply(rules.setup);
  return true;
}

// Where the paper roll and the journal go; false when a file cannot be written.
bool ConnectOutputs(Simulator& sim, const ProgramOptions& o, std::ofstream& paper_file) {
  // Quiet mode silences only the paper roll; the journal is still routed below.
  if (!o.quiet) {
    if (o.paper_file == "-") {
      // Paper lines on stdout get a "| " prefix, which sets them apart from journal lines when
      // both go to the console.
      sim.Paper().SetSink([](const std::string& line) { std::cout << "| " << line << std::endl; });
    } else {
      // Append mode keeps earlier rolls in the file. Each line is flushed so the file is current
      // while the simulator runs.
      paper_file.open(platform::PathFromUtf8(o.paper_file), std::ios::binary | std::ios::app);
      if (!paper_file) {
        std::cerr << "ecrsim: cannot write " << o.paper_file << "\n";
        return false;
      }
      sim.Paper().SetSink([&paper_file](const std::string& line) {
        paper_file << line << '\n';
        paper_file.flush();
      });
    }
  }
  // An empty journal name leaves the journal in memory only.
  if (o.journal_file == "-") {
    sim.GetJournal().SetLineSink([](const std::string& line) { std::cout << line << std::endl; });
  } else if (!o.journal_file.empty() && !sim.GetJournal().OpenFile(o.journal_file)) {
    std::cerr << "ecrsim: cannot write " << o.journal_file << "\n";
    return false;
  }
  return true;
}

// Starts serving on the chosen transport and says where.
bool StartServing(Simulator& sim, const ProgramOptions& o) {
  switch (o.transport) {
    case ProgramOptions::Transport::kTcp:
      if (const std::uint16_t port = sim.StartTcp(o.tcp_port); port != 0) {
        // Prints the port actually bound, which matters when port 0 asked for a free one.
        std::cout << "ecrsim: listening on 127.0.0.1:" << port << std::endl;
        return true;
      }
      return false;
    case ProgramOptions::Transport::kPty:
      if (sim.StartPty()) {
        std::cout << "ecrsim: serial line at " << sim.SerialPath() << ", listening at " << o.baud
                  << " baud" << std::endl;
        return true;
      }
      return false;
    case ProgramOptions::Transport::kSerial:
      if (sim.StartSerial(o.serial_name)) {
        std::cout << "ecrsim: serving on " << o.serial_name << " at " << o.baud << " baud"
                  << std::endl;
        return true;
      }
      return false;
    // Without a transport, serving fails, and main reports LastError.
    case ProgramOptions::Transport::kNone:
      break;
  }
  return false;
}

SimulatorOptions OptionsOf(const ProgramOptions& o) {
  SimulatorOptions options;
  options.listen_speed = o.baud;
  options.refusal_marker = o.refusal_marker;
  options.dedupe_retries = o.dedupe_retries;
  // The fiscal code is overridden only when one was given; otherwise the register settings keep
  // their default.
  if (!o.fiscal_code.empty()) {
    options.register_settings.fiscal_code = o.fiscal_code;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Console();
  // Before any thread starts, so that every thread inherits the blocked stop signals.
  platform::InstallStopHandlers();
  const ParsedCommandLine parsed =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.options.help) {
    std::cout << HelpText();
    return 0;
  }
  if (!parsed.ok) {
    std::cerr << "ecrsim: " << parsed.error << "\n";
    return 2;
  }
  const ProgramOptions& o = parsed.options;
  Simulator sim(OptionsOf(o));
  sim.GetJournal().SetMemoryLimit(10000);
  std::ofstream paper_file;
  // Setup problems (the rules file or output files) exit with 2, the same code as a bad command
  // line. A transport that fails to start exits with 1. The rules are applied before serving
  // begins.
  if (!ApplyRulesFile(sim, o.rules_file) || !ConnectOutputs(sim, o, paper_file)) {
    return 2;
  }
  if (!StartServing(sim, o)) {
    std::cerr << "ecrsim: " << sim.LastError() << "\n";
    return 1;
  }
  // The simulator serves on its own thread, while this thread only checks for a stop request every
  // 500 ms.
  while (!platform::WaitForStop(std::chrono::milliseconds(500))) {
  }
  sim.Stop();
  std::cout << "ecrsim: stopped" << std::endl;
  return 0;
}
