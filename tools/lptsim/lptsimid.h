/*
 * What the simulator's version resource (lptsim.rc) calls it, and what
 * lptsim unload looks for in a service's file before it stops and deletes
 * the service: the simulator runs under the port driver's own file and
 * service names, and only a file that says it is the simulator may go.
 * Only #defines, for windres as well as for C and C++.
 */
#ifndef LPTSIMID_H
#define LPTSIMID_H

#define LPTSIM_PRODUCT_NAME "lpttest LPT simulator (development only)"

#endif
