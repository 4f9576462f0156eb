#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/store/value.h"

namespace tessel::json {

// Where a record writes its JSON form. One writer serves both the value tree (ValueSink)
// and text (TextSink), so large documents are written without building the tree first.
class Sink {
 public:
  virtual ~Sink() = default;

  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  // The key of the next value in the current object.
  virtual void key(std::string_view name) = 0;
  virtual void text(std::string_view value) = 0;
  virtual void integer(int64_t value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void value(const store::Value& value) = 0;

  void textField(std::string_view name, std::string_view value) {
    key(name);
    text(value);
  }
  void integerField(std::string_view name, int64_t value) {
    key(name);
    integer(value);
  }
  void boolField(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }
};

// Compact JSON text.
class TextSink : public Sink {
 public:
  void beginObject() override;
  void endObject() override;
  void beginArray() override;
  void endArray() override;
  void key(std::string_view name) override;
  void text(std::string_view value) override;
  void integer(int64_t value) override;
  void boolean(bool value) override;
  void value(const store::Value& value) override;

  std::string take() { return std::move(out_); }

 private:
  // A comma goes before every element but the first of its container.
  void separate();

  std::string out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

// The value tree.
class ValueSink : public Sink {
 public:
  void beginObject() override { open_.push_back({true}); }
  void endObject() override { close(); }
  void beginArray() override { open_.push_back({false}); }
  void endArray() override { close(); }
  void key(std::string_view name) override { open_.back().key = name; }
  void text(std::string_view value) override { add(store::Value(value)); }
  void integer(int64_t value) override { add(store::Value(value)); }
  void boolean(bool value) override { add(store::Value(value)); }
  void value(const store::Value& value) override { add(value); }

  store::Value take() { return std::move(root_); }

 private:
  struct Container {
    bool isObject;
    store::Map members;
    store::List elements;
    std::string key;
  };
  void close();
  void add(store::Value value);

  std::vector<Container> open_;
  store::Value root_;
};

}  // namespace tessel::json
