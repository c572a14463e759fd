// The decision behind the Windows warning about the settings file's readers, apart
// from the file so that it can be tried on access lists made for the purpose.
#pragma once

namespace app {

// True when the security descriptor lets Everyone, Users, Authenticated Users or the
// built-in guests read the data it guards. The access list is read as Windows reads
// it, entry by entry, the first entry that speaks of reading for one of them deciding;
// a descriptor without an access list (or with a NULL one) lets everyone in.
bool grantsReadToOthers(void* securityDescriptor);

}  // namespace app
