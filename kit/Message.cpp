/*
 * Keeps a message as a list of uniquely named fields, each with one type and a row of byte
 * strings, and turns it into bytes and back. The typed Add and Replace calls end in AddRaw and
 * ReplaceRaw, and the Find calls go through Value, which checks name, type and index. Flatten
 * writes the fields in order without the pointers. Unflatten fills a separate message and moves it
 * in only after the last check, so a failure leaves this one as it was.
 */
#include "kit/Message.h"

#include <cstring>

namespace {

const uint8_t kMagic[4] = {'M', 'R', 'V', 'M'};
// Bounds that no message of ours comes near; they keep a damaged file from asking for
// huge allocations.
constexpr uint32_t kMaxFields = 4096;
constexpr uint32_t kMaxValues = 65536;

// Low byte first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t> &out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// A cursor over borrowed bytes. A read past the end clears ok and does not move; ok is never set
// again, so several reads can share one check afterwards.
struct Reader {
  const uint8_t *p;
  size_t left;
  bool ok = true;
  uint32_t Get32() {
    if (left < 4) return ok = false, 0;
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4, left -= 4;
    return v;
  }
  uint16_t Get16() {
    if (left < 2) return ok = false, 0;
    uint16_t v = uint16_t(p[0] | p[1] << 8);
    p += 2, left -= 2;
    return v;
  }
  // The result points into the caller's buffer. Comparing n with what is left, before moving,
  // keeps a huge size from overflowing the pointer.
  const uint8_t *Take(size_t n) {
    if (left < n) return ok = false, nullptr;
    const uint8_t *r = p;
    p += n, left -= n;
    return r;
  }
};

// Size every value of a fixed-size type must have; 0 for variable sizes.
size_t FixedSize(type_code t) {
  // Strings, refs and unknown type codes fall to 0, which lets Unflatten accept them at any
  // length.
  switch (t) {
    case B_INT8_TYPE:
    case B_BOOL_TYPE: return 1;
    case B_INT32_TYPE: return 4;
    case B_INT64_TYPE: return 8;
    default: return 0;
  }
}

}  // namespace

// The index holds only until a field is removed; -1 means no such field, or a null name.
int BMessage::FieldIndex(const char *name) const {
  if (!name) return -1;
  for (size_t i = 0; i < fields_.size(); i++)
    if (fields_[i].name == name) return int(i);
  return -1;
}

status_t BMessage::AddRaw(const char *name, type_code type, const void *data, size_t size) {
  // Flatten stores the name's length in 16 bits, and Unflatten refuses an empty name.
  if (!name || !*name || std::strlen(name) > 0xFFFF) return B_BAD_VALUE;
  int i = FieldIndex(name);
  // Adding to an existing name appends: 5 and then 7 under "x" become values 0 and 1. A second
  // type under one name is refused.
  if (i < 0) {
    fields_.push_back(Field{name, type, {}});
    i = int(fields_.size() - 1);
  } else if (fields_[size_t(i)].type != type) {
    return B_BAD_VALUE;
  }
  const uint8_t *b = static_cast<const uint8_t *>(data);
  fields_[size_t(i)].values.emplace_back(b, b + size);
  return B_OK;
}

// Values after the first stay as they are.
status_t BMessage::ReplaceRaw(const char *name, type_code type, const void *data, size_t size) {
  int i = FieldIndex(name);
  if (i < 0) return B_NAME_NOT_FOUND;
  Field &f = fields_[size_t(i)];
  if (f.type != type || f.values.empty()) return B_BAD_VALUE;
  const uint8_t *b = static_cast<const uint8_t *>(data);
  f.values[0].assign(b, b + size);
  return B_OK;
}

// The pointer leads into the message and may dangle after the next change to it.
const std::vector<uint8_t> *BMessage::Value(const char *name, type_code type, int32_t index) const {
  int i = FieldIndex(name);
  if (i < 0 || index < 0) return nullptr;
  const Field &f = fields_[size_t(i)];
  if (f.type != type || size_t(index) >= f.values.size()) return nullptr;
  return &f.values[size_t(index)];
}

status_t BMessage::FindFixed(const char *name, type_code type, int32_t index, void *out, size_t size) const {
  const std::vector<uint8_t> *v = Value(name, type, index);
  // The size must match exactly before the copy, or it could run past out. A wrong type or index
  // gives the same error as a missing name.
  if (!v || v->size() != size) return B_NAME_NOT_FOUND;
  std::memcpy(out, v->data(), size);
  return B_OK;
}

// Read as a byte first, because a flattened message may hold any value there; nonzero counts as
// true. On failure *v is untouched.
status_t BMessage::FindBool(const char *name, bool *v) const {
  uint8_t b = 0;
  status_t r = FindFixed(name, B_BOOL_TYPE, 0, &b, 1);
  if (r == B_OK) *v = b != 0;
  return r;
}

status_t BMessage::FindString(const char *name, int32_t index, std::string *s) const {
  const std::vector<uint8_t> *v = Value(name, B_STRING_TYPE, index);
  if (!v) return B_NAME_NOT_FOUND;
  // The length comes from the stored value, so zero bytes inside survive and an empty string is
  // still found.
  s->assign(v->begin(), v->end());
  return B_OK;
}

status_t BMessage::FindRef(const char *name, int32_t index, entry_ref *ref) const {
  const std::vector<uint8_t> *v = Value(name, B_REF_TYPE, index);
  if (!v) return B_NAME_NOT_FOUND;
  ref->path.assign(v->begin(), v->end());
  return B_OK;
}

status_t BMessage::RemoveName(const char *name) {
  int i = FieldIndex(name);
  if (i < 0) return B_NAME_NOT_FOUND;
  fields_.erase(fields_.begin() + i);
  return B_OK;
}

status_t BMessage::GetInfo(const char *name, type_code *type, int32_t *count) const {
  int i = FieldIndex(name);
  if (i < 0) return B_NAME_NOT_FOUND;
  if (type) *type = fields_[size_t(i)].type;
  if (count) *count = int32_t(fields_[size_t(i)].values.size());
  return B_OK;
}

// Counts fields, not values; B_ANY_TYPE includes pointer fields.
int32_t BMessage::CountNames(type_code type) const {
  int32_t n = 0;
  for (const Field &f : fields_)
    if (type == B_ANY_TYPE || f.type == type) n++;
  return n;
}

// A message with one int32 field "x" takes 31 bytes: 12 for the header, 11 for type, name and
// value count, 8 for the value with its size.
std::vector<uint8_t> BMessage::Flatten() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put32(out, what);
  // Pointers are left out of the count too, since Unflatten reads exactly that many fields.
  uint32_t count = 0;
  for (const Field &f : fields_)
    if (f.type != B_POINTER_TYPE) count++;
  Put32(out, count);
  for (const Field &f : fields_) {
    if (f.type == B_POINTER_TYPE) continue;
    Put32(out, f.type);
    Put16(out, uint16_t(f.name.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    Put32(out, uint32_t(f.values.size()));
    for (const auto &v : f.values) {
      Put32(out, uint32_t(v.size()));
      out.insert(out.end(), v.begin(), v.end());
    }
  }
  return out;
}

status_t BMessage::Unflatten(const uint8_t *data, size_t size) {
  // 12 bytes are the magic, what and the field count, which is all an empty message has.
  if (!data || size < 12 || std::memcmp(data, kMagic, 4) != 0) return B_BAD_VALUE;
  Reader r{data + 4, size - 4};
  BMessage m(r.Get32());
  uint32_t count = r.Get32();
  if (!r.ok || count > kMaxFields) return B_BAD_VALUE;
  for (uint32_t i = 0; i < count; i++) {
    type_code type = type_code(r.Get32());
    uint16_t name_len = r.Get16();
    const uint8_t *name = r.Take(name_len);
    uint32_t nvalues = r.Get32();
    // ok comes first: after a failed read name is null and the numbers mean nothing.
    if (!r.ok || name_len == 0 || nvalues == 0 || nvalues > kMaxValues || type == B_POINTER_TYPE)
      return B_BAD_VALUE;
    std::string fname(reinterpret_cast<const char *>(name), name_len);
    // Lookups use C strings and stop at the first match, so a name with a zero byte inside or a
    // repeated name could not be reached.
    if (fname.find('\0') != std::string::npos || m.FieldIndex(fname.c_str()) >= 0) return B_BAD_VALUE;
    Field f{fname, type, {}};
    size_t fixed = FixedSize(type);
    for (uint32_t j = 0; j < nvalues; j++) {
      uint32_t vsize = r.Get32();
      const uint8_t *v = r.Take(vsize);
      // Checked for each value before v is used, so a false size ends the loop before anything is
      // copied.
      if (!r.ok || (fixed && vsize != fixed)) return B_BAD_VALUE;
      f.values.emplace_back(v, v + vsize);
    }
    m.fields_.push_back(std::move(f));
  }
  // Bytes left over mean this was not exactly one message.
  if (r.left != 0) return B_BAD_VALUE;
  *this = std::move(m);
  return B_OK;
}
