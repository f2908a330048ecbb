// The subtype of every node kind that has a formatter, named kSubType<Kind>
// after its row in node_kinds.def, and the sizes of the two tables.
#pragma once

#include "uefi_types.h"

#define NODE_KIND(Kind, Type, SubType, ...) inline constexpr UINT8 kSubType##Kind = SubType;
#include "devpath/node_kinds.def"

#define NODE_KIND(...) +1
inline constexpr UINTN kNodeKindCount = 0
#include "devpath/node_kinds.def"
    ;

#define NODE_NAME(...) +1
inline constexpr UINTN kNodeNameCount = 0
#include "devpath/node_kinds.def"
    ;
