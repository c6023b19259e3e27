/*
 * TTrxData is an empty class without state or behaviour.
 */
#pragma once
class TTrxData {};
