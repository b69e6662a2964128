// The engine's exceptions: failures of the platform itself (DirectX, the window,
// the clock, movies, bad 3D scene files).
#pragma once

#include "os/wintypes.h"

#include <stdexcept>

namespace Morvane {

struct CException : std::runtime_error {
    explicit CException(const char* message)
        : std::runtime_error(message)
    {
    }
};

struct CDirectXException : CException {
    CDirectXException(const char* message, HRESULT result)
        : CException(message)
        , m_result(result)
    {
    }
    HRESULT m_result;
};

struct CDirectDrawException : CDirectXException {
    CDirectDrawException(const char* message, HRESULT result)
        : CDirectXException(message, result)
    {
    }
};

struct CDirectInputException : CDirectXException {
    CDirectInputException(const char* message, HRESULT result)
        : CDirectXException(message, result)
    {
    }
};

struct CMovieException : CException {
    using CException::CException;
};

struct CZarMovieException : CMovieException {
    using CMovieException::CMovieException;
};

} // namespace Morvane
