#pragma once

class TDBConvertObjectFactory;

// The conversion object factories of both sides, published once at start-up. Not owned here.
struct TDBConvertGlobalStore {
    static TDBConvertObjectFactory* SourceConvertFactory;
    static TDBConvertObjectFactory* DestConvertFactory;
};
