/*
 * Reads the arguments in one pass from left to right, filling a CommandLine whose Options are
 * ready for the simulator. Values that need checking go through a parser first, and the required
 * options are checked only after the loop, so they may come in any order. Bad input found here
 * ends in std::invalid_argument with a text for the user.
 */
#include "command_line.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace evolution_sim {

const char* const kUsage =
    "usage: evolution-sim --port N --cert FILE --key FILE --dialect v1|v2 --global-key KEY\n"
    "                     [--record FILE] [--instance NAME:KEY:STATE]... [--fault-file FILE]\n"
    "                     [--picture-base URL] [--message-store yes|no] [--receipts yes|no]\n"
    "Prints \"LISTENING <port>\" when ready; stops on SIGTERM or SIGINT.\n";

namespace {

// Syntax errors are reported as a discarded value instead of a JSON exception, so they leave as
// std::invalid_argument like the rest. A single fault object passes as well as an array; a bare
// number or string does not.
nlohmann::json read_fault_file(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("cannot read the fault file " + file);
    std::stringstream text;
    text << in.rdbuf();
    auto faults = nlohmann::json::parse(text.str(), nullptr, false);
    if (faults.is_discarded() || !(faults.is_array() || faults.is_object())) {
        throw std::invalid_argument("the fault file " + file + " is not a JSON array of faults");
    }
    return faults;
}

int parse_port(const std::string& text) {
    size_t used = 0;
    int port = -1;
    try {
        port = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must be consumed: "80x" stops at 2 of 3 characters and is refused. For an
    // empty text used equals the size, 0, and it is port, still -1, that gets it refused.
    if (used != text.size() || port < 0 || port > 65535) {
        throw std::invalid_argument("--port needs a number from 0 to 65535");
    }
    return port;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    bool have_cert = false, have_key = false, have_global = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool inline_value = false;
        // Only the first '=' splits, so "--record=a=b" gives the value "a=b".
        if (const size_t eq = option.find('=');
            option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            inline_value = true;
        }
        if (option == "--help" || option == "-h") {
            cl.help = true;
            // Help takes no value, so the next argument is read as an option of its own.
            continue;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
            // Moves i past the value, whatever it looks like: an argument starting with "--" is
            // taken as the value too.
            value = args[++i];
        }
        Options& o = cl.options;
        if (option == "--port") {
            cl.port = parse_port(value);
        } else if (option == "--cert") {
            o.cert_file = value;
            have_cert = true;
        } else if (option == "--key") {
            o.key_file = value;
            have_key = true;
        } else if (option == "--dialect") {
            o.dialect = parse_dialect(value);
        } else if (option == "--global-key") {
            o.global_key = value;
            have_global = true;
        } else if (option == "--record") {
            o.record_file = value;
        } else if (option == "--instance") {
            // Repeats add up here, while a repeated --port or --cert keeps the last value.
            o.instances.push_back(parse_instance_seed(value));
        } else if (option == "--fault-file") {
            o.faults = read_fault_file(value);
        } else if (option == "--message-store") {
            // Checked before the comparison below, which would otherwise quietly turn "Yes" into
            // false.
            if (value != "yes" && value != "no") {
                throw std::invalid_argument("--message-store takes yes or no");
            }
            o.message_store = value == "yes";
        } else if (option == "--receipts") {
            if (value != "yes" && value != "no") {
                throw std::invalid_argument("--receipts takes yes or no");
            }
            o.receipts = value == "yes";
        } else if (option == "--picture-base") {
            while (value.ends_with('/')) value.pop_back();
            o.picture_base = value;
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    // Must come before the required options are checked, so that --help works alone.
    if (cl.help) return cl;
    if (!have_cert || !have_key) throw std::invalid_argument("--cert and --key are needed");
    if (!have_global || cl.options.global_key.empty()) {
        throw std::invalid_argument("--global-key is needed");
    }
    return cl;
}

}  // namespace evolution_sim
