#pragma once
// String values under the key "Software\<maker>\<product>", kept in the key
// store: the user's part is written, the machine's only read.
#include <cstdint>

#include "podo/Str.h"

// maker and product may be null. False, output unchanged, when not found.
bool podoRegistryRead(podoStr* maker, podoStr* product, bool userPart, podoStr& name, podoStr& out);
// Always false for the machine's part.
bool podoRegistryWrite(podoStr* maker, podoStr* product, bool userPart, podoStr& name, podoStr& value);

// The synthesizer's forms: out receives at most size - 1 bytes.
bool readRegistryString(bool userPart, const char* name, const char* product, const char* maker, char* out,
                        int size);
bool writeRegistryString(bool userPart, const char* name, const char* product, const char* maker,
                         const char* value);

// The dotted text of a packed version (one byte per component, major in the
// top byte): components up to the last non-zero one, at least two. The text
// lives in one static area, overwritten by the next call.
const char* formatVersion(uint32_t packed);
