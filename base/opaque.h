#pragma once
// Owners of structs that only their own source file defines, so that what they hold (and the
// libraries behind it) stays out of the headers. The header that declares such a struct
// declares its deleter too; the source file that defines the struct defines the deleter:
//
//     struct Canvas;
//     template <> void DeleteOpaque<Canvas>::operator()(Canvas*) const noexcept;
//     using CanvasPtr = OpaquePtr<Canvas>;
//
//     template <> void DeleteOpaque<Canvas>::operator()(Canvas* canvas) const noexcept {
//         delete canvas;
//     }
#include <memory>

template <typename T> struct DeleteOpaque { void operator()(T* object) const noexcept; };

template <typename T> using OpaquePtr = std::unique_ptr<T, DeleteOpaque<T>>;
