// The translation unit that builds the common precompiled header of the
// test programs (cmake/pch/KavroTest.h).
