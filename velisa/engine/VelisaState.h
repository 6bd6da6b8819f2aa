/*
 * Nested plain structs hold one complete set of engine parameters. An image has one global block
 * and 16 parts, and a part carries its sequencer lanes, one melody layer and a full drum kit
 * whichever mode it is in. Members are values with default initialisers and no pointers, so an
 * image copies by assignment. Nothing here is atomic, so threads that share an image need a lock
 * around it.
 */
#pragma once
// The engine's own units of every stored parameter. The engine keeps two
// images: the target that applyParameter writes and the current one that
// render moves toward it.
#include <cstdint>

struct VelisaGlobalState {
    float volume = 0;
    float tune = 0.5f;
    int tuneSteps = 0;  // fine steps of 1/98304 octave, away from 440 Hz
    int transpose = 0;
    int voiceLimit = 1;
    bool ifxOn = false;
    bool priorityMode = false;
    int page = 0;
    bool chorusOn = false;
    bool reverbOn = false;
    float chorus[4] = {};
    float reverb[4] = {};
};

struct VelisaLane {
    int note[64] = {};  // -48..48 offsets, 49..52 step codes
    // The sequencer scales velocity by the square root of this: 0.25 halves it.
    float volume[64] = {};
    bool on = false;
    int base = 0;  // 0..127 a key, 128..132 an input note
};

struct VelisaMelodyLayer {
    int keyLow = 0, keyHigh = 0, velLow = 0, velHigh = 0;
    float glideTime = 0;
    bool glideAuto = false;
    int bendRange = 0;
    int lfoWave = 0;
    float lfoRate = 0;
    bool lfoKeySync = false, lfoBpmSync = false;
    float lfoLevel = 0, lfoDelay = 0, lfoAttack = 0;
    // Written by the melody renderer into the target image: the LFO value at the start and at the
    // end of the slice.
    float lfoLast[2] = {};
    float lfoRandom = 0;
    int wave[2] = {};
    bool oscKeyFollow[2] = {};
    int semitone[2] = {};
    // 0.5 is neutral; 0 and 1 lie a semitone below and above.
    float finetone[2] = {};
    float oscMix = 0, oscLfo = 0;
    bool slope4 = false;
    float cutoff = 0, resonance = 0, filterMix = 0;
    float filterEnv[4] = {};  // A D S R
    float filterEnvAmount = 0, filterEnvVel = 0, filterLfo = 0, keyTracking = 0;
    float ampEnv[4] = {};
    float ampVel = 0;
    bool arpOn = false, arpKeySync = false, arpLatch = false;
    float arpGate = 0;
    int arpPattern = 0, arpRate = 0, arpOctaves = 1;
    bool arpRebuild = false;
};

struct VelisaDrumNote {
    int wave = 0;
    bool reverse = false;
    int semitone = 0;
    float finetone = 0, cutoff = 0, resonance = 0, filterVel = 0, volume = 0, pan = 0;
    float attack = 0, release = 0;
    bool hold = false;
    float ampVel = 0;
    int muteGroup = 0;
    int toIfx = 0;
    float chorus = 0, reverb = 0;
};

struct VelisaPartState {
    int mode = 0;  // 0 melody, 1 drum
    bool on = false, link = false;
    float volume = 0, pan = 0;
    int voiceLimit = 0, transpose = 0, outputBus = 0;
    float chorusSend = 0, reverbSend = 0;
    bool ifxOn[2] = {};
    int ifxType[2] = {};
    float ifxParam[2][3] = {};

    bool seqOn = false;
    int noteOrder = 0, seqRate = 0;
    bool triplet = false;
    float swing = 0;
    int seqLength = 1, seqPart = 0, seqSync = 0;
    bool seqLatch = false;
    // Above 127 the lanes with a fixed base are not transposed by the last key.
    int rootPitch = 0;
    float seqVelAmount = 0;
    VelisaLane lanes[5];

    VelisaMelodyLayer melody;
    // Voices index this by their source, clamped to 0..64.
    VelisaDrumNote drum[65];
    int kitLow = 0, kitHigh = 0;
    bool midiSelect = false;
};

struct VelisaEngineImage {
    VelisaGlobalState global;
    VelisaPartState part[16];
};
