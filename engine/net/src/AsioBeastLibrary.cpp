// The compiled part of Boost.Asio (its TLS layer included) and Boost.Beast, built once for
// the whole program: every target compiles against them with BOOST_ASIO_SEPARATE_COMPILATION
// and BOOST_BEAST_SEPARATE_COMPILATION (public definitions of the engine target), which keep
// their non-template code out of each file that includes them.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
