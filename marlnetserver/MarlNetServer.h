/* The C interface of libMarlNetServer.so: finds MARL laser controllers (PCI cards through the
 * maker's libraries, FTDI USB, network controllers of two generations, serial Light USB) and
 * drives them by device byte. The slot is the low six bits of the device byte; the whole byte
 * reaches the device (bit 7 selects DMX input). Failures are answers, never exceptions.
 * Network and serial calls are serialised inside the library; MaOpenDevices and MaCloseDevices
 * must not overlap any other call. Points: 8 bytes each (x, y as uint16 0..4095, red, green,
 * blue, lit), or 16 bytes after Ma_InitChanal with flag 0x08; the period is in units of 30 ns. */
#ifndef MARLNETSERVER_H
#define MARLNETSERVER_H

#include <stdint.h>

#if defined(MARLNETSERVER_BUILD)
#define MARL_API __attribute__((visibility("default")))
#else
#define MARL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Per-device interface. */
MARL_API uint8_t MaOpenDevices(void);  /* number of devices opened, 255 on failure */
MARL_API void MaCloseDevices(void);
MARL_API uint8_t MaStopShow(uint8_t dev);  /* 0 when stopped, 255 on failure */
/* 0 when the frame was sent; 255 for count <= 0, an empty slot, a refused frame or a failure. */
MARL_API uint8_t MaSetShowCadr(uint8_t dev, const void* points, int32_t count, int32_t period, uint8_t flags);
MARL_API void Ma_InitChanal(uint8_t dev, int32_t flags);
MARL_API uint8_t Ma_SetIntCh(uint8_t dev);  /* non-zero when the device takes the next frame */
MARL_API int16_t GetVersionID(uint8_t dev);  /* -1 for an empty slot or on failure */
MARL_API void Ma_SetShuter(uint8_t dev, int32_t value);
MARL_API uint8_t Ma_GetIntDMX(uint8_t dev);
/* count bytes out (at most 512 are used), or into data with dev bit 7 set; 255 for an empty slot. */
MARL_API int32_t Ma_SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count);
MARL_API void Ma_EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c);
MARL_API void Ma_InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d);
MARL_API int16_t MaGetTTL(uint8_t dev);
MARL_API void MaSetTTL(uint8_t dev, uint16_t value);
MARL_API uint8_t Ma_Set_Delay(uint8_t dev, uint8_t a, uint8_t b);
/* The device's kind text ("MARL PCI Pro", ...), NUL-terminated and cut to size bytes; an empty
 * text for an empty slot. */
MARL_API void MA_GetDevDesc(char* text, int32_t size, uint8_t dev);

/* Server group: present for callers that bind it; none of them has an effect outside the library. */
MARL_API uint8_t GetErrorMessages(void* list);
MARL_API void SetCallBackFunc(void* callback);
MARL_API void SetMessageParams(int32_t a, int32_t b);
MARL_API uint8_t GetListSupportedDevice(void* list);
MARL_API void StartServer(const char* prefix);
MARL_API void UpdateServer(void);
MARL_API uint8_t LoadDeviceConfig(const char* path);
MARL_API uint8_t SaveDeviceConfig(const char* path);
MARL_API void FreeRecource(void);
MARL_API void GroupeEdForm(void);

#ifdef __cplusplus
}
#endif

#endif
