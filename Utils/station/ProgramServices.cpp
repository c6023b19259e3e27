/*
 * Holds the single table of callbacks shared by the whole program.
 */
#include "ProgramServices.h"

TProgramServices& ProgramServices()
{
    static TProgramServices services;
    return services;
}
