// The framework's failure model: every failure is an exception derived from
// Exception, carrying a message meant for the user.
#pragma once

#include <exception>
#include <string>

using String = std::string;

class Exception : public std::exception {
public:
    explicit Exception(String message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    String Message;
};

// A string that should be a number is not one.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Form layout data that cannot be read: bad syntax, an unknown class,
// property or handler, a value of the wrong kind.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// Picture data that is not a bitmap this framework can decode.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A resource that the executable should carry is missing.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object cannot carry out as asked.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
