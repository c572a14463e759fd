#include <csignal>
#include <stdexcept>
#include <string>

#include "simulator_impl.h"

namespace evolution_sim {

namespace {

// In bytes: 256 * 1,048,576 = 268,435,456. The cast makes the shift happen in size_t.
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

// The dialect and recorder read the member `options`, not the moved-from `o`; this relies on
// `options` being declared first in Impl.
Simulator::Impl::Impl(Options o)
    : options(std::move(o)), dialect(options.dialect), recorder(options.record_file) {
    if (options.global_key.empty()) throw std::invalid_argument("the global key is empty");
    for (const auto& seed : options.instances) seed_instance(seed);
    // A lone fault object becomes a one-element list, so both forms go through the same loop.
    const nlohmann::json list =
        options.faults.is_array() ? options.faults : nlohmann::json::array({options.faults});
    for (const auto& spec : list) faults.add(parse_fault(spec));
}

// Creates the instance or updates the one with that name, so of two seeds with one name the later
// sets the state. It locks world.mutex itself; the caller must not hold it.
void Simulator::Impl::seed_instance(const InstanceSeed& seed) {
    if (seed.name.empty()) throw std::invalid_argument("an instance needs a name");
    // Parsed before the lock and any change, so an unknown state leaves the world untouched.
    const ConnState state = parse_state(seed.state);
    std::lock_guard<std::mutex> lock(world.mutex);
    Instance* existing = world.find(seed.name);
    if (existing == nullptr) {
        world.create(seed.name, seed.key, state);
        return;
    }
    // An empty key in the seed keeps the key the instance already has.
    if (!seed.key.empty()) existing->key = seed.key;
    existing->state = state;
}

void Simulator::Impl::set_state(const std::string& name, const std::string& state) {
    const ConnState parsed = parse_state(state);
    if (name.empty()) throw std::invalid_argument("an instance needs a name");
    std::lock_guard<std::mutex> lock(world.mutex);
    Instance* instance = world.find(name);
    // An unknown name is created on the spot; the empty key makes create() generate one.
    if (instance == nullptr) instance = &world.create(name, "", parsed);
    instance->state = parsed;
}

void Simulator::Impl::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    // The predicate ends the wait early once stopping is set, returns at once if it already was,
    // and ignores spurious wake-ups.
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
    // Without a '?', q is npos and substr keeps the whole target; "/a/b?x=1" is logged as "/a/b".
    options.log(req.method + " " + req.target.substr(0, q) + " -> " + std::to_string(status));
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // The hook captures this Simulator's address, giving Impl a way to the public method.
    impl_->refuse = [this](int seconds) { refuse_connections(seconds); };
}

Simulator::~Simulator() { stop(); }

int Simulator::Impl::open_server(int wanted) {
    server =
        std::make_unique<httplib::SSLServer>(options.cert_file.c_str(), options.key_file.c_str());
    if (!server->is_valid()) {
        server.reset();
        throw std::runtime_error("cannot load the certificate " + options.cert_file +
                                 " or its key");
    }
    // httplib takes ownership of the returned pool.
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server->set_payload_max_length(kMaxBody);
    // Headers and body leave in separate writes; without this the body waits for the
    // client's delayed acknowledgement (some 40 ms per request).
    server->set_tcp_nodelay(true);
    // Seconds. An idle kept-alive connection occupies a worker, so a short limit frees it soon.
    server->set_keep_alive_timeout(2);
    server->set_read_timeout(30);
    server->set_write_timeout(30);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        serve(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    server->set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(error_body(500, "Internal Server Error").dump(), "application/json");
            log(req, 500);
        });

    // Both branches yield the port or a value that is not positive: wanted 8080 gives 8080 when
    // bound and -1 when not.
    const int bound = wanted == 0 ? server->bind_to_any_port("127.0.0.1")
                                  : (server->bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (bound <= 0) {
        server.reset();
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(wanted));
    }
    port = bound;
    listener_done = false;
    listener = std::thread([this] {
        server->listen_after_bind();
        // Also ends the wait below if listening returns before the server ever reports running.
        listener_done = true;
    });
    // stop() only reaches a server that has entered its accept loop.
    while (!server->is_running() && !listener_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void Simulator::Impl::close_server() {
    if (server) server->stop();
    // Joining here is what lets open_server() assign a new thread to `listener` later.
    if (listener.joinable()) listener.join();
}

int Simulator::start(int port) {
    Impl& s = *impl_;
    if (s.server) throw std::runtime_error("the simulator is already started");
    // A client that hangs up while an answer is written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::lock_guard<std::mutex> lock(s.server_mutex);
    return s.open_server(port);
}

void Simulator::stop() {
    Impl& s = *impl_;
    {
        // Set under the mutex so that a pause() between its check and its wait cannot miss the
        // wake-up.
        std::lock_guard<std::mutex> lock(s.stop_mutex);
        s.stopping = true;
    }
    s.stop_signal.notify_all();
    // Joined before server_mutex is taken: the outage thread needs that mutex to finish, so the
    // reverse order would deadlock.
    if (s.outage.joinable()) s.outage.join();
    const std::lock_guard<std::mutex> lock(s.server_mutex);
    s.close_server();
}

void Simulator::refuse_connections(int seconds) {
    Impl& s = *impl_;
    // Assigning over a joinable std::thread terminates the process, so an earlier outage is waited
    // out first.
    if (s.outage.joinable()) s.outage.join();
    s.outage = std::thread([&s, seconds] {
        // Lets the answer to the request that asked for the outage leave first.
        s.pause(200);
        const int port = s.port;
        {
            const std::lock_guard<std::mutex> lock(s.server_mutex);
            s.close_server();
        }
        s.pause(seconds * 1000);
        const std::lock_guard<std::mutex> lock(s.server_mutex);
        {
            const std::lock_guard<std::mutex> stop(s.stop_mutex);
            // stop() may have cut the pause short; the server then stays closed.
            if (s.stopping) return;
        }
        // The port may be held a moment longer by the closed server's connections.
        for (int attempt = 0; attempt < 100; ++attempt) {
            try {
                s.open_server(port);
                return;
            } catch (const std::runtime_error&) {
                // 100 tries 50 ms apart allow about five seconds for the port to come free.
                s.pause(50);
            }
        }
    });
}

int Simulator::port() const { return impl_->port; }

nlohmann::ordered_json Simulator::requests() const { return impl_->recorder.all(); }
void Simulator::clear_requests() { impl_->recorder.clear(); }

void Simulator::set_state(const std::string& name, const std::string& state) {
    impl_->set_state(name, state);
}

void Simulator::set_dialect(Dialect dialect) { impl_->dialect = dialect; }

void Simulator::add_instance(const InstanceSeed& seed) { impl_->seed_instance(seed); }
void Simulator::add_fault(const nlohmann::json& fault) { impl_->faults.add(parse_fault(fault)); }
void Simulator::clear_faults() { impl_->faults.clear(); }

Dialect parse_dialect(std::string_view text) {
    if (text == "v1") return Dialect::v1;
    if (text == "v2") return Dialect::v2;
    throw std::invalid_argument("unknown dialect \"" + std::string(text) +
                                "\" (expected v1 or v2)");
}

// Splits at the first and last colon, so the key may contain colons: "shop:a:b:open" gives "shop",
// "a:b" and "open". "shop::open" gives an empty key.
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
    // Called only for its exception, so a bad state is reported while parsing.
    parse_state(seed.state);
    return seed;
}

}  // namespace evolution_sim
