#pragma once
// Declares the run-time type of a component class. Put it first in the class body; it leaves the
// access at public.
#define VK_COMPONENT(TypeName, BaseName) \
 public:                                 \
  using Super = BaseName;                \
  using SelfType = TypeName;             \
  static constexpr const char* kTypeName = #TypeName;

// Declares a plain record type (a struct with fields, no behaviour) for use as a field value.
#define VK_RECORD(TypeName) \
 public:                    \
  static constexpr const char* kTypeName = #TypeName;

