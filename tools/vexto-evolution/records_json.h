// The component's records as JSON, member names as the component names its
// fields, so the output reads like the events' payloads.
#pragma once

#include <string>

#include "client.h"
#include "json.h"
#include "secrets.h"

namespace cli {

// Whether instance keys in answers are printed or replaced by kHiddenKey.
enum class Keys { Hidden, Shown };

evolution::JsonValue toJson(const evolution::TInstanceStatus& status);
evolution::JsonValue toJson(const evolution::TInstanceResponse& response, Keys keys);
evolution::JsonValue toJson(const evolution::TInstances& instances, Keys keys);
evolution::JsonValue toJson(const evolution::TContato& contact);
evolution::JsonValue toJson(const evolution::TContatos& contacts);
evolution::JsonValue toJson(const evolution::TGrupos& groups);
evolution::JsonValue toJson(const evolution::TGrupoMembros& members);
evolution::JsonValue toJson(const evolution::TFotoPerfilResponse& picture);

}  // namespace cli
