// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/user_action.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

namespace window {
namespace {

// The type's name as written in C++ ("std::runtime_error"), or its mangled
// name when it cannot be demangled.
QString TypeName(const std::type_info* type) {
  if (type == nullptr) return QStringLiteral("?");
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                    std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

}  // namespace

QString DescribeActionFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    // Allocates nothing: memory has just run out.
    return QStringLiteral("Недостаточно памяти: действие не выполнено.");
  } catch (const std::exception& exception) {
    return QStringLiteral("Ошибка (%1: %2): действие не выполнено.")
        .arg(TypeName(&typeid(exception)), QString::fromUtf8(exception.what()));
  } catch (...) {
    return QStringLiteral("Ошибка (%1): действие не выполнено.").arg(TypeName(abi::__cxa_current_exception_type()));
  }
}

}  // namespace window
