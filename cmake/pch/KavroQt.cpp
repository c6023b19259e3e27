// The translation unit that builds the common precompiled Qt header
// (cmake/pch/KavroQt.h) for the libraries.
