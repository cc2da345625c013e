// Builds the bytes of the factory bank from the factory program table.
#pragma once

#include <vector>

// The complete bank (kFactoryBankSize bytes): header, then the 64 factory
// programs' records, every number big-endian.
std::vector<unsigned char> buildFactoryBank();
