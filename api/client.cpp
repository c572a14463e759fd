#include "client.h"

#include "worker.h"

namespace evolution {

// The defaults live in ClientSettings; only the worker link needs building.
TApiVaVovazo::TApiVaVovazo() : channel_(std::make_shared<WorkerChannel>()) {}

TApiVaVovazo::~TApiVaVovazo() { channel_->close(); }

}  // namespace evolution
