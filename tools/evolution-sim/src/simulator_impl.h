// Inside of Simulator: the shared state and the steps every request goes through.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "evolution_sim/simulator.h"
#include "faults.h"
#include "recorder.h"
#include "reply.h"
#include "routes.h"
#include "text_codec.h"
#include "world.h"

namespace evolution_sim {

struct Simulator::Impl {
    explicit Impl(Options o);

    Options options;
    // The line it speaks; a test may change it while it serves (a server upgraded in place).
    std::atomic<Dialect> dialect;
    World world;
    FaultBook faults;
    Recorder recorder;

    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    std::atomic<int> port{0};
    std::atomic<bool> listener_done{false};

    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    bool stopping = false;

    // An outage: the server closed for a while, then open again on the same port.
    std::mutex server_mutex;
    std::thread outage;

    // Creates the server, binds 127.0.0.1:port (0: any) and serves on a thread.
    int open_server(int port);
    // Stops serving and waits for the threads.
    void close_server();

    // Every request enters here.
    void serve(const httplib::Request& req, httplib::Response& res);
    // The Evolution API routes, once faults have had their turn.
    Reply answer(const Route& route, const std::string& raw_name, const httplib::Request& req,
                 const Target& target);
    // The /_sim/ routes.
    Reply control(const httplib::Request& req, const Target& target);
    // A status for a sent message, shown by its next status queries.
    Reply set_message_status(const std::string& id, const std::string& status);
    Reply set_message_receipts(const std::string& id, const Json& receipts);

    void seed_instance(const InstanceSeed& seed);
    void set_state(const std::string& name, const std::string& state);
    // The line from now on: instances, keys, states and sent messages are kept.
    Reply set_dialect(const std::string& text);
    // Starts an outage of `seconds` (the public refuse_connections()).
    std::function<void(int seconds)> refuse;
    // Sleeps, unless the server stops first.
    void pause(int milliseconds);
    std::string server_url() const;
    void log(const httplib::Request& req, int status) const;
};

// A route for this method and raw path in this dialect, or nothing; `name` receives the
// raw instance name of a named route.
const Route* find_route(std::string_view method, std::string_view raw_path, Dialect dialect,
                        std::string& name);

// What a fault sends instead of the normal answer ("delay" is handled by the caller).
void write_fault(const Fault& fault, int success_status, Shape shape, httplib::Response& res);

}  // namespace evolution_sim
