#include <csignal>
#include <stdexcept>
#include <string>

#include "simulator_impl.h"

namespace evolution_sim {

namespace {

constexpr size_t kMaxBody = size_t(256) << 20;  // the client's own sends stay far below
constexpr size_t kWorkers = 32;                 // delayed answers each hold one

ConnState parse_state(const std::string& text) {
    const auto state = state_from_text(text);
    if (!state) {
        throw std::invalid_argument("unknown state \"" + text +
                                    "\" (expected open, connecting or close)");
    }
    return *state;
}

}  // namespace

Simulator::Impl::Impl(Options o) : options(std::move(o)), recorder(options.record_file) {
    if (options.global_key.empty()) throw std::invalid_argument("the global key is empty");
    for (const auto& seed : options.instances) seed_instance(seed);
    const nlohmann::json list =
        options.faults.is_array() ? options.faults : nlohmann::json::array({options.faults});
    for (const auto& spec : list) faults.add(parse_fault(spec));
}

void Simulator::Impl::seed_instance(const InstanceSeed& seed) {
    if (seed.name.empty()) throw std::invalid_argument("an instance needs a name");
    const ConnState state = parse_state(seed.state);
    std::lock_guard<std::mutex> lock(world.mutex);
    Instance* existing = world.find(seed.name);
    if (existing == nullptr) {
        world.create(seed.name, seed.key, state);
        return;
    }
    if (!seed.key.empty()) existing->key = seed.key;
    existing->state = state;
}

void Simulator::Impl::set_state(const std::string& name, const std::string& state) {
    const ConnState parsed = parse_state(state);
    if (name.empty()) throw std::invalid_argument("an instance needs a name");
    std::lock_guard<std::mutex> lock(world.mutex);
    Instance* instance = world.find(name);
    if (instance == nullptr) instance = &world.create(name, "", parsed);
    instance->state = parsed;
}

void Simulator::Impl::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [this] { return stopping; });
}

std::string Simulator::Impl::server_url() const {
    return "https://127.0.0.1:" + std::to_string(port.load());
}

void Simulator::Impl::log(const httplib::Request& req, int status) const {
    if (!options.log) return;
    // The path only: keys travel in headers, which are never logged.
    const size_t q = req.target.find('?');
    options.log(req.method + " " + req.target.substr(0, q) + " -> " + std::to_string(status));
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { stop(); }

int Simulator::start(int port) {
    Impl& s = *impl_;
    if (s.server) throw std::runtime_error("the simulator is already started");
    // A client that hangs up while an answer is written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    s.server = std::make_unique<httplib::SSLServer>(s.options.cert_file.c_str(),
                                                    s.options.key_file.c_str());
    if (!s.server->is_valid()) {
        s.server.reset();
        throw std::runtime_error("cannot load the certificate " + s.options.cert_file +
                                 " or its key");
    }
    s.server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    s.server->set_payload_max_length(kMaxBody);
    // Headers and body leave in separate writes; without this the body waits for the
    // client's delayed acknowledgement (some 40 ms per request).
    s.server->set_tcp_nodelay(true);
    s.server->set_keep_alive_timeout(2);
    s.server->set_read_timeout(30);
    s.server->set_write_timeout(30);
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.serve(req, res);
    };
    s.server->Get(".*", handler);
    s.server->Post(".*", handler);
    s.server->Put(".*", handler);
    s.server->Patch(".*", handler);
    s.server->Delete(".*", handler);
    s.server->Options(".*", handler);
    s.server->set_exception_handler(
        [&s](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(error_body(500, "Internal Server Error").dump(), "application/json");
            s.log(req, 500);
        });

    const int bound = port == 0 ? s.server->bind_to_any_port("127.0.0.1")
                                : (s.server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        s.server.reset();
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    s.port = bound;
    s.listener = std::thread([&s] {
        s.server->listen_after_bind();
        s.listener_done = true;
    });
    // stop() only reaches a server that has entered its accept loop.
    while (!s.server->is_running() && !s.listener_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void Simulator::stop() {
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> lock(s.stop_mutex);
        s.stopping = true;
    }
    s.stop_signal.notify_all();
    if (s.server) s.server->stop();
    if (s.listener.joinable()) s.listener.join();
}

int Simulator::port() const { return impl_->port; }

nlohmann::ordered_json Simulator::requests() const { return impl_->recorder.all(); }
void Simulator::clear_requests() { impl_->recorder.clear(); }

void Simulator::set_state(const std::string& name, const std::string& state) {
    impl_->set_state(name, state);
}

void Simulator::add_instance(const InstanceSeed& seed) { impl_->seed_instance(seed); }
void Simulator::add_fault(const nlohmann::json& fault) { impl_->faults.add(parse_fault(fault)); }
void Simulator::clear_faults() { impl_->faults.clear(); }

Dialect parse_dialect(std::string_view text) {
    if (text == "v1") return Dialect::v1;
    if (text == "v2") return Dialect::v2;
    throw std::invalid_argument("unknown dialect \"" + std::string(text) +
                                "\" (expected v1 or v2)");
}

InstanceSeed parse_instance_seed(std::string_view text) {
    const size_t first = text.find(':');
    const size_t last = text.rfind(':');
    if (first == std::string_view::npos || first == last) {
        throw std::invalid_argument("an instance is given as NAME:KEY:STATE");
    }
    InstanceSeed seed{std::string(text.substr(0, first)),
                      std::string(text.substr(first + 1, last - first - 1)),
                      std::string(text.substr(last + 1))};
    if (seed.name.empty()) throw std::invalid_argument("an instance needs a name");
    parse_state(seed.state);
    return seed;
}

}  // namespace evolution_sim
