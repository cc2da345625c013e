// The table of resources compiled into a non-Windows binary (generated).
#pragma once

#include <cstddef>

struct EmbeddedResource {
    const char* type; // "BITMAP" or a custom type such as "FXBANK"; nullptr ends the table
    int id;
    const unsigned char* data;
    size_t size;
};

const EmbeddedResource* embeddedResources();
