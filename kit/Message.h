// A message: a four-character code and named, typed fields, each holding one or more values.
// Messages flatten to bytes (for the settings file) in a format of our own:
//   "MRVM" magic, uint32 what, uint32 field count, then per field:
//   uint32 type code, uint16 name length, name bytes, uint32 value count,
//   per value: uint32 size, bytes.  All numbers little-endian.
// Pointer fields live only in memory and are left out of the flattened form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/OS.h"
#include "kit/Storage.h"

enum type_code : uint32_t {
  B_ANY_TYPE = fourcc("ANYT"),
  B_INT8_TYPE = fourcc("BYTE"),
  B_INT32_TYPE = fourcc("LONG"),
  B_INT64_TYPE = fourcc("LLNG"),
  B_BOOL_TYPE = fourcc("BOOL"),
  B_STRING_TYPE = fourcc("CSTR"),
  B_POINTER_TYPE = fourcc("PNTR"),
  B_REF_TYPE = fourcc("RREF"),
};

enum : uint32_t {
  B_QUIT_REQUESTED = fourcc("_QRQ"),
  B_REFS_RECEIVED = fourcc("RREF"),
  B_SIMPLE_DATA = fourcc("DATA"),
  B_KEY_DOWN = fourcc("_KYD"),
  B_KEY_UP = fourcc("_KYU"),
};

class BMessage {
 public:
  BMessage() = default;
  explicit BMessage(uint32_t w) : what(w) {}

  uint32_t what = 0;

  status_t AddInt8(const char *name, int8_t v) { return AddRaw(name, B_INT8_TYPE, &v, 1); }
  status_t AddInt32(const char *name, int32_t v) { return AddRaw(name, B_INT32_TYPE, &v, 4); }
  status_t AddInt64(const char *name, int64_t v) { return AddRaw(name, B_INT64_TYPE, &v, 8); }
  status_t AddBool(const char *name, bool v) {
    uint8_t b = v;
    return AddRaw(name, B_BOOL_TYPE, &b, 1);
  }
  status_t AddPointer(const char *name, const void *p) { return AddRaw(name, B_POINTER_TYPE, &p, sizeof p); }
  status_t AddString(const char *name, const std::string &s) {
    return AddRaw(name, B_STRING_TYPE, s.data(), s.size());
  }
  status_t AddRef(const char *name, const entry_ref *ref) {
    return ref ? AddRaw(name, B_REF_TYPE, ref->path.data(), ref->path.size()) : B_BAD_VALUE;
  }

  status_t FindInt8(const char *name, int8_t *v) const { return FindInt8(name, 0, v); }
  status_t FindInt8(const char *name, int32_t index, int8_t *v) const { return FindFixed(name, B_INT8_TYPE, index, v, 1); }
  status_t FindInt32(const char *name, int32_t *v) const { return FindInt32(name, 0, v); }
  status_t FindInt32(const char *name, int32_t index, int32_t *v) const { return FindFixed(name, B_INT32_TYPE, index, v, 4); }
  status_t FindInt64(const char *name, int64_t *v) const { return FindFixed(name, B_INT64_TYPE, 0, v, 8); }
  status_t FindBool(const char *name, bool *v) const;
  status_t FindPointer(const char *name, void **p) const { return FindPointer(name, 0, p); }
  status_t FindPointer(const char *name, int32_t index, void **p) const {
    return FindFixed(name, B_POINTER_TYPE, index, p, sizeof *p);
  }
  status_t FindString(const char *name, std::string *s) const { return FindString(name, 0, s); }
  status_t FindString(const char *name, int32_t index, std::string *s) const;
  status_t FindRef(const char *name, entry_ref *ref) const { return FindRef(name, 0, ref); }
  status_t FindRef(const char *name, int32_t index, entry_ref *ref) const;

  // Replace the first value of a field; the field must exist with this type.
  status_t ReplaceInt8(const char *name, int8_t v) { return ReplaceRaw(name, B_INT8_TYPE, &v, 1); }
  status_t ReplaceInt32(const char *name, int32_t v) { return ReplaceRaw(name, B_INT32_TYPE, &v, 4); }
  status_t ReplacePointer(const char *name, const void *p) { return ReplaceRaw(name, B_POINTER_TYPE, &p, sizeof p); }

  status_t RemoveName(const char *name);
  status_t GetInfo(const char *name, type_code *type, int32_t *count) const;
  int32_t CountNames(type_code type = B_ANY_TYPE) const;
  bool HasField(const char *name) const { return FieldIndex(name) >= 0; }
  bool IsEmpty() const { return fields_.empty(); }
  void MakeEmpty() { fields_.clear(); }

  std::vector<uint8_t> Flatten() const;
  // B_OK with the message replaced; B_BAD_VALUE (message unchanged) for anything that is not
  // one whole well-formed message.
  status_t Unflatten(const uint8_t *data, size_t size);

  bool operator==(const BMessage &o) const { return what == o.what && fields_ == o.fields_; }

 private:
  struct Field {
    std::string name;
    type_code type;
    std::vector<std::vector<uint8_t>> values;
    bool operator==(const Field &o) const {
      return name == o.name && type == o.type && values == o.values;
    }
  };
  int FieldIndex(const char *name) const;
  status_t AddRaw(const char *name, type_code type, const void *data, size_t size);
  status_t ReplaceRaw(const char *name, type_code type, const void *data, size_t size);
  status_t FindFixed(const char *name, type_code type, int32_t index, void *out, size_t size) const;
  const std::vector<uint8_t> *Value(const char *name, type_code type, int32_t index) const;

  std::vector<Field> fields_;
};
