// A request that carries no row: the instance's own look-up with its key. When a send is
// refused (401, 403, 404), the same refusal here says it is the instance's key or the
// instance itself, not the row, that the server refuses.
#pragma once

namespace evolution {

class TApiVaVovazo;

// GET "/instance/fetchInstances?instanceName={instance}" with the instance's key; returns
// when the server lists the instance, throws the client's failure kinds otherwise.
void lookUpOwnInstance(const TApiVaVovazo& client);

}  // namespace evolution
