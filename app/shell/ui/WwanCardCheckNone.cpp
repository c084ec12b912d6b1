// Built when the communication library is not part of the build: no card is ever seen,
// so a wait box runs to its failure text.
#include "WwanCardCheck.h"

std::unique_ptr<IWwanCardCheck> CreateDefaultWwanCardCheck() { return nullptr; }
