// The time stamps of a pulled stream, made continuous: one clock for both
// tracks of a connection, shared by every RTMP puller of the system (the
// live kit's guest, the player kit, the engine's live pull).
//
// An honest stream keeps its stamps: the clock hands on what came, so the
// two tracks keep the relation their stamps give them, however skewed on
// the wire. A media tag is judged against its own track's continuation:
// not behind the track's furthest stamp by more than a B-frame reorder,
// and not further ahead of its arrival than the track has ever been by
// more than a cache at join, a drifting clock and a stall caught up allow
// (kAheadMs). A track's first tag keeps its stamp when it lies within
// kFirstTagSkewMs of where the other track stands or may have gone since;
// its bound ahead of arrival is then the other track's, moved by at most
// that skew. Beyond the bound only the excess is lost where the tag keeps
// to its arrival (the other track's cache at join was longer than the
// bound and went first): the track keeps its stamps, held at the bound
// until they reach it. Any other first tag beyond it starts where the
// other track stands by now, and the track begins anew at its first tag
// within kAheadMs that breaks from it: a lie told before the track began
// costs only itself, and an honest first tag lies within the bound. So
// it begins however much later, while every tag since was a copy of that
// first: copies stand still, and the truth has not begun.
// The track's next tag steps from that first tag as from any other: a lie
// told as its second is undone by its step.
// Within it, a track's first tags that came at once may be junk sent in a
// burst before the track began, or the truth that junk stamped behind in a
// burst goes back from: a tag among them back below the first, on the other
// track's offset, may be either; so may one a whole reordered picture below
// it, further than any true picture goes back (junk just that far ahead holds
// the truth off). So may one ahead of the first by more than kRejoinMs, within
// the first tags' bound: junk stamped behind in a burst as the track's first
// tags, the truth in the same millisecond (the first tags' run is then what
// stays below it). Taken as the track's step right after the first tag, or run
// on since, the run below it goes nowhere until one side comes apart; that run
// apart is the truth, and begins the track anew (a lie of one tag ahead among
// a catch-up's first tags has no run of its own). The truth keeps coming, as
// it was sent, where the junk stops. Copies of the first tag among them,
// standing more than a reordered picture above that run, hold no truth: the
// run comes apart from its own last tag, however the copies fill the time
// between (within a reordered picture they may be the truth's pictures). A tag
// on the first tags' continuation that comes apart keeps it; where the burst
// on the first tags' stamps ran on at once and stopped, the second tag since
// that comes apart, on from the tag gone back by the arrival time since,
// begins the track anew there. Junk stamped behind runs on at once, or on time
// in place of the truth: never so.
// An honest track never goes back. A first tag alone on its stamps, the tag
// gone back at once with it, is a lie of that one tag once the tags on from
// there have kept apart for kAloneMs: junk stamped behind on time from the
// second of two first tags at once, which looks the same, ends before that,
// the truth back on the first tag's stamps, or is taken (the truth after it
// then keeps its stamps: a lie of one tag taken would hold the track off them
// for good).
//
// A tag that breaks its continuation first tries the other track's offset
// (fresh from a break, further on by as far as the other track's stamps ran
// ahead of arrival since: copies held in a catch-up; or a tag's step on for
// each copy of one tag told on time, which stood in for as many true tags
// however a stall bunched their arrivals) and its own offset from before its
// last break (one lying tag among true ones then costs only itself); a tag
// that agrees with nothing is a discontinuity: its track is re-based so that
// the tag follows the track's last stamp by the arrival time since, never
// behind it and never further ahead of arrival than kAheadMs, so junk sent
// ahead of real time stays within that bound and cannot queue the stream that
// follows behind it. The other track fresh from such a break offers no offset
// to a track that never broke and runs on within the bound on its own: that
// offset is the break's guess for the stamps that broke (junk re-based onto
// where its truth stands), not the tracks' relation. After a silence that
// re-base guesses a pause; after a stall the truth comes late instead, running
// on from where the track stood, and after a pause shorter than the silence
// (its lateness grown meanwhile) it stands on its own stamps below the guess:
// a lie's tags stand still or run on from the break's tag, never there.
// Where the tag lay beyond the bound, the truth on the offset before may
// stand further on than that guess by as much as a stall holds a track: its
// last tag before the silence came late (a stall's, or a cache's that ended
// on a pause), and a lie of that size lands beyond the bound again. So,
// fresh from such a break, a tag that breaks from the lie's stamps and runs
// on from there, on the other track's offset, is the truth back at once. A
// tag that came at once with a break after a silence, on the
// offset both tracks kept, where the other track stands by now, says where the
// pause ended: the track goes back to that offset, however far ahead of the
// guess. Where the break's tag was the first after the track's cache at join
// (the cache ended on a pause), the guess keeps the cache's lead, which says
// nothing of the live one: the tag may stand as far from the other track as
// tracks are skewed (a lie's own next tag lands on the break's offset, or
// beyond the bound where it broke so). The track goes back so too where the
// stamps the break took ran on faster than real time, further than a
// reordered picture takes a lie's own tags told on time:
// junk stamped behind in a burst, and the true tags between its tags, late as
// they may be; a stall that ended since (a track's tags came late after a
// silence) holds the truth back as long as it lasted, while the junk ran on,
// and so does a silence of the truth that the junk hid, where its tag stands
// no later than a fresh one would. Not where it stands above a pace the track
// kept with arrival (a lie ahead that the truth's late catch-up broke from
// runs on so; one only a stall's bursts kept, as the track began, says nothing
// of where its truth stands), nor a copy of the tag the track broke off from;
// and the trails the junk left are its own. A break among a stall's late tags
// runs on so up to the pace the track kept: the catch-up's own climb, which a
// lie's tags told on time climb with, coming apart after it. Once they have,
// only what ran on beyond that was junk's: a lie stamped behind on time lands
// there far below the pace once the catch-up is over, and is no truth back
// late. The truth between junk's tags comes at once among them, and the truth
// after a burst of junk apart from a run all at once. Junk that ran past the
// truth's stamps, above the pace the track kept there, still leaves the true
// tags after it where the track stood: they go back from the junk's last stamp
// and are the truth all the same (a stall's late tags that a break took climb
// no higher than the pace). A break whose tags all came at once is a burst
// from half a reordered picture on: a lie's own tags told on time come apart.
// Junk stamped just behind in a burst climbs into a reordered picture of where
// the truth stood within a few tags: one running on at once from the last
// tag's stamp, below the pace the track kept on the offset before the break,
// is no truth back there (beside no stall: the truth comes as it was sent, or
// late after a stall, and on from its own last stamp).
// A true tag the junk broke from may be a picture reordered behind: the
// truth's next reference runs on from the one before it, further on by as
// far as the track's pictures go back.
//
// A lie inside the bounds is taken at first: a step ahead of the arrival
// time may be honest (a pause in a cache sent at once). So each track keeps
// its trail, where its continuation stands while its tags keep within
// kRejoinMs of their least lead over arrival, and remembers it when it steps
// off, and where it stood before each break (kMarks of them). A tag that
// lands back on a remembered continuation, where the track would stand by
// now, while the other track kept its own, returns to it: the one time a
// track goes back, told as a discontinuity so that what was queued under the
// lie is dropped. A continuation more than kRejoinMs above the pace the
// track kept on another offset was a lie ahead's, left by the lie's own next
// break (junk in a burst): none to return to. Nor is the offset before the
// last break where it stands so: junk re-based at the bound tag by tag leaves
// its own there, which the truth after a pause would follow. Nor is a trail a
// stall's late tags left, where the track stepped off it onto a pace it kept
// since and it stands further below that pace than a reordered picture (the
// pace kept from before the stall too, or the track below it now, still
// catching up): no lie ahead took the track off it, and a lie stamped behind
// lands there. An honest track never goes back further than a reordered
// picture, so no honest tag is taken for a return; a step off the trail that
// the other track follows becomes the track's continuation. A stall's late
// tags come at once and climb off the trail from where the stall left the
// track: a tag back on the track's own continuation there, the climb (from
// where the late tags began) no more than a stall holds, waits until tags keep
// pace with arrival on it. A lie stamped behind among the late tags lands on
// the continuation the climb left, runs on faster or stands still; the truth
// after a lie ahead among them keeps landing there, on time. So waits a tag
// that lands where a step whose tag came at once left the track, no higher
// than its pace (a pause the catch-up brought), unless it runs on from there
// by a tag, or by a tag for each since the step: the truth after a lie ahead,
// sent beside it or in its place; a lie stamped behind lands anywhere there.
// A pause at once stepping such a climb further (the truth's own, in the
// catch-up) leaves both trails waiting while the track stays ahead: junk
// after it lands between them, behind where the step left the track by more
// than a picture; the truth after a lie's step lands no further back.
// So waits a tag back on the trail a silence's first tag left, where the
// tag at once after it stepped back onto the lead the track had before the
// silence, however far: junk stamped behind may come first after a pause,
// the truth in the same millisecond, and junk runs on faster or stands
// still. A lie ahead told onto that lead after a late first tag waits only
// until the truth keeps pace.
// Fresh from a break that a lie ahead took beyond where the continuation would
// stand by now, a tag may land anywhere from where it stood: the truth after a
// pause, its lateness grown meanwhile. So may it where a step no honest track
// takes stepped the track off its trail as its first tag after a silence: a
// lie told as the first tags after a pause, the truth after it later by what
// the pause let its lateness grow. Not in a burst, where a catch-up's late
// tags still come among the lie's. Fresh from a break, a tag that runs on from
// the stamp that took the track furthest, by the arrival time since and up to
// a reordered picture, is the next reference picture of the stamps the break
// took (a lie's own), never a return; nor the truth back on the track's pace
// where it lands below it by more than a delivery spreads, as it came on time:
// a lie stamped behind outruns the pictures reordered behind it, the truth
// keeps its pace from above. Unless the break went back by the step the track
// last took ahead: that was the truth after a lie ahead whose lead a growing
// lateness ate, and its pictures run on to where it stood. Once a track came
// back from a break, a tag stamped as the break's tag (copies of one lying
// tag) is that lie again: told as repeated, for the caller to drop, since a
// burst of them queued holds the true tags back; so too where it lands
// within the bound, further ahead than the track would stand by now: the
// copies stand still while arrival runs on, and the bound reaches them (a
// true tag so stamped lands where the track stands). Before that it follows
// nothing: held as repeated while arrival ran on, it would reach where the
// track would stand by now. An honest track never breaks, so it never loses a
// tag to this. So is a tag stamped as the one the track stood on when it broke
// off (copies of a lie that the truth broke from): never a continuation to
// return to. Nor, off its trail by a step and no break since, is a copy of
// the tag a remembered trail stood on: copies stand still while arrival
// runs on, until they land where an older trail would stand by now (a lie
// told as a track's first tag after a pause, the truth stepping off it).
// The truth back runs on from a trail's tag and never repeats it.
// Junk in a burst runs on among the truth back. So the tag right after the
// truth came back from a break that runs on from the lie's last stamp, as
// fast as junk may, and lands further behind where the truth took the track
// than a reordered picture, is that lie again: it breaks anew, never a
// return (the pace it would land on may be one a stall's late tags dragged
// down, or the lie's own). The truth runs on from its own last tag and never
// goes back so far, and an honest track never breaks.
//
// A lie that starts within a second of the truth, or junk that runs on faster
// than real time from there, stays within the trail's allowance and moves it.
// So each track also keeps its pace: where its tags moved on with a lead near
// the least of the last kPaceWindowMs. A late tag (a stall caught up) does
// not move it, nor lower that least: each stall of a run would drag it down
// by a tolerance, onto where a lie stamped behind lands (the truth back after
// a lie may still come as late). A catch-up after a silence may come in
// two bursts, its first tag a moment ahead: until a tag reaches the pace,
// one that climbs at once from below it is as late (a short stall, no
// silence, is no catch-up). So is one stamped lower at once while the
// climb still lies below the pace (a picture reordered behind, or junk
// stamped behind in a burst among the late tags): ending the catch-up, it
// would let the late tags after it drag the pace down to where the junk
// lands. Once the climb has reached the pace, a tag lower at once ends it:
// junk ahead in a burst lands there, and would carry the pace off the
// truth among it. Nor do copies of one tag ever start it anew:
// their stamp stands still while arrival runs on, so copies held on time past
// a window, early in a track, would leave the truth after them on no pace of
// its own. Nor do tags that come at once fresh from a break: junk in a burst
// that ran on through a stall, past a window, is re-based onto the truth's
// stamps tag by tag there, and would take the pace the truth comes back to
// (an honest track never breaks). Where the track kept none yet, none
// begins fresh from a break, at once or within a window of it: junk right
// after a lie told as the track's first tag, beside the true tags, would be
// the pace they are held off. A cache at join climbs at once from the pace
// its first tags began, further than a stall holds a track, and the live
// tags after it keep the lead it climbed to: the pace is there from the
// first of them, or a stall within a window of the join leaves its late
// tags, and a lie stamped behind onto them, above a pace the truth never
// kept. A lie told on the first live tags lands off that lead by its size.
// A step ahead of one its tags kept with arrival holds it until the
// track is back; one only bursts touched (where a cache at join began, which
// a stall's late tags reach again) holds nothing, or junk from behind long
// after would find the track standing on no pace of its truth. A tag gone
// back further than a reordered picture, or on a break's offset, that breaks
// from the stamps its track's last tag ran on and keeps that pace, while the
// other track kept its lead (or stands on its own pace now, above where it
// was, late or not yet begun, when the track last kept its own; or only grew
// later, on the offset it had then and never broke from), is the truth
// back: the track returns to it. On a break's offset it may stand as far above
// that pace as the other track's lead moved, whatever the other's pace says
// now: both clocks drift alike over a long lie; not where the break's offset
// already keeps the track on that pace: the other track grew later on its own,
// and junk stamped behind by as much lands there. A return to a remembered
// continuation that the pace, kept within its window, does not keep is a lie
// landing there, and is none. A stamp two tags in a row carried that lies
// behind the track again is a copy of one tag: told as repeated, never the
// truth back on the pace however near it lands; not where it lands within a
// reordered picture of the track's furthest, off its last tag's stamp: a true
// picture the copies' stamp happened to match. So is a stamp two tags held
// where the track stood carried: copies sent in a burst into a catch-up land
// on the pace between its true tags, each of which ends the hold, and a copy
// after one far above the pace would be taken for the truth back there. Copies
// sent at once run on so while the truth beside them falls silent (a stall of
// both): the track's bound then reaches them by arrival alone, and one taken
// would re-base the truth's late tags onto its stamp. The copy at once after
// one dropped, more than a reordered picture above the track's last tag, is a
// copy still; a true tag so stamped steps on from the truth's last by a tag.
// An honest track repeats no stamp behind it. A tag gone back by the step its
// track last took ahead of the arrival time, from where its last tag ran on,
// is the truth after a lie told on time, however the track's lateness moved
// while it was held, once the track no longer catches up a stall's late tags
// (a lateness that grows leaves it below its pace too, its tags spread out;
// the least lie lifts the lead by kLeastStepMs only, its first tag late after
// a reordered reference picture), or where the step came before the stall: the
// lie ran into it, and its last tags and the truth after them come late alike,
// in one catch-up, the truth back by the step (the pace after it may be the
// lie's, or a gaining clock's, and show nothing). A lie's first tag may be
// a picture reordered behind the reference picture just before it (one that
// rose above the tag before it, on to the pace): going back, and coming a
// tag later, it lifts the lead above that reference by up to twice as far
// as the track's pictures go back less than the lie, and is a step all the
// same, down to half a reordered picture. No honest tag rises so from a
// reference: the next goes back behind it, or comes on its lead after a
// pause, a delivery only making it late. Where the track's pictures
// are reordered, either end of the step and of the way back may be a picture
// reordered behind the next: the tag goes back by the step give or take twice
// as far as its pictures went back, a reordered picture in all at most;
// landing on the pace the track kept before the step, up to a reordered
// picture off the step, it is the truth all the same. Not one stamped as the
// tag the step left from and landing on it: the first of a burst's copies
// taken, the true tags stepping on from it, and the copies back (the truth
// after a lie runs on from there). A step taken on top of it (a pause among
// the lie that a stall's catch-up brought sooner) leaves the lie's step to
// undo. Where every tag since the step was a copy of the tag that took it, the
// copies stood in for as many true tags: the truth after them stands a tag's
// step on for each copy from where the track stood, however its lateness moved
// meanwhile, and further on by the silences among them (a pause of the track
// they stood in for), or by the silence before the step, and a stall's hold
// either way (the truth may have paused as long, while its cache or a burst
// that began it had come late); that step measured over pictures reordered
// behind, off by twice as far as they went back, for each copy. So too after
// copies beyond the bound. Copies from the track's second tag on, no step of
// its measured yet, came on time: the truth stands where its first tag would
// by now. Told among a stall's late tags, which come at once, a lie's
// step is how far it lifted the track's lead above the pace it had: a pause
// the catch-up brings at once steps the track alike but lifts nothing; a lie's
// step that lifted it further than a reordered picture stands is still undone
// by its size after such a pause, however the track's lateness moved since.
// Below a pace that a growing lateness left, the track's tags spread out and
// each on from the last, no pause lifts it at all (the tags either side come
// as far apart as they were sent, or further): a step from such a tag, its
// own tag apart, is a lie's however much of its lift the lateness ate since,
// and the truth after it goes back by the step or more. Junk stamped behind
// that the track took goes back or stands still, and leaves no such tag.
// A step taken at once again, running on from a lie of one tag that the
// truth just left back on from the tag before it, is no pause: junk ahead
// in a burst, the truth coming between its tags. The next tag running on
// from that true tag undoes it, however far the junk ran on meanwhile (a
// lie stamped behind that a return took leaves the truth running on from
// elsewhere).
// A lie told in place of late tags may lift it no further (the track grew
// later through the stall, or the lie began as they caught up): its tags
// run alone, each further on. The truth after it runs on from the tag the
// step left by a tag's step for each tag since, and undoes it, where the
// step came since the last silence from a late tag that ended none, and
// the other track's stamps did not run on as far across it. Across a pause
// they do, its tags sent meanwhile: a lie stamped behind after it lands
// so, and is none; so is junk run on from a pause's first tag, which ends
// a silence. Nor where the track stands on the pace the step found, its
// last tag apart: a pause the catch-up brought leaves it there once its
// late tags caught up, and junk stamped behind by the pause, long after,
// lands so as well (the truth after a lie onto the pace, in the same
// burst, comes at once). An honest track never goes back. A
// step takes the track well beyond its furthest tag: the true tag after a lie
// stamped behind among those late tags, passing for a reordered picture, runs
// on from the furthest and takes none. A step that took the track to its bound
// ahead holds it there, not re-based, while its tags keep the lead the step
// took (a delivery's jitter, a gaining clock and a reference picture
// reordered ahead of the step's tag push them past it): re-based, the
// track would forget the step its truth goes back by. A step kept for more
// tags than a lie runs (kLieTags) was the truth's: a lie stamped behind by its
// size long after undoes nothing. Junk ahead in a burst that the truth back by
// its step just left, told again at once and ahead of the track, is that lie
// again: told as repeated, so that the true tags among it keep the track.
// The junk runs on from its own last stamp by about a tag's step; the truth
// after a pause or a stall among it leaps further past it, and is kept.
// A step whose next tag went back to where it left, on by no more than a
// tag and a delivery's spread, was undone by it: the truth right after a
// lie of one tag, within a reordered picture. Among a stall's late tags the
// truth then climbs past the lie's stamp at once, and the lie's own tags
// after it, gone back by about the step, undo nothing; nor, landing on the
// trail the step left, return to it: the track runs on from there already,
// and only the lie's tags fall back onto it. Not once a tag steps on from
// the last by half a reordered picture, or takes the track further after
// one landed well below the last: the lie runs on from its stamp again,
// and the truth after it goes back by the step. This only keeps a tag from
// going back, so no honest tag meets it.
// A tag gone back at once after the track came back onto its pace is no
// truth back on it: the truth stands there, and junk that crossed its stamps
// lands near (a stall's late tags among the junk may leave the pace's least
// up to a trail's allowance below the truth). An honest track never goes
// back, so no honest tag meets this.
// A step no lie told on time takes is never undone so: one inside the track's
// cache at join, sent at once (a pause in it), its first tag after the cache,
// after a silence (the cache ended on a pause), or one the other track's
// stamps and lead moved on as far meanwhile (a pause of both), since a lie of
// that size stamped behind, long after, goes back by it as well. The other
// track's own pause, beside the track's, moves its stamps on as far and its
// lead not at all: a lie told as the track's first tags after its pause is
// undone as any. So too a step
// whose tag came at once that the other track's stamps, told on time, leapt
// across since, from and to where it did within a reordered picture: its
// share of a pause of both, which a catch-up brought sooner than the other
// track's, late on the wire, came. Its first tag
// after the cache after a short silence may be either: the live tags' own
// step from where the cache ended, or a lie ahead told as its first live
// tags. A tag gone back by that step waits where the track stood until tags
// keep pace with arrival there (kHoldMs, three tags): the truth after the
// lie does, copies or a burst of junk stamped behind never do. A track's
// first tags may reach us bunched, a jitter apart (each within twice
// kAtOnceMs of the last, on by no more than kPaceMs, kAtOnceMs sooner than
// its stamp says; a picture reordered behind among them tells nothing of
// how far apart they came): a step among them, once they stop coming so,
// waits as after a cache; before that it is undone as any, the truth after
// a lie told in a catch-up coming in the same burst. Junk in a burst leaps
// further. The first of them may come alone, up to kPaceMs before the
// rest come at once (a catch-up the track began in, its first tag a
// jitter ahead): they are bunched all the same.
// A tag back on the trail such a step left (any step no lie told on time
// takes) waits there alike: a lie stamped behind in a burst, or copies,
// lands there as the truth after a lie ahead told as the first tags after
// the silence does. Held, the truth runs on from its first tag held by no
// more than the arrival time since and a reordered picture, its reference
// pictures past the trail's allowance; junk outruns that, copies stand
// still. Not while every tag since the step's came at once with it: a
// stall's late tags, the truth after a lie ahead among them, which
// returns at once. Where the step moved the track's lead as far as the
// other track's lead moved since the trail (a cache that ended on a pause
// while the other's ran on to the live edge), and the other still stands
// there, the step kept the tracks' relation: the truth stands on it, the
// trail lies behind by that move, and a lie told on time onto the trail
// keeps pace as the truth would. It is no place to return to. A lie ahead
// told as the step's tag moves the lead further by its size. Nor is the
// trail a track's first tags left where its cache at join climbed at once
// from them, however little, and the other track's lead climbed as far:
// the cache was the truth's, sent at once, and no truth comes back below
// it (a stall's late tags that climb so come late, the truth among them).
// A track begun seconds after the stream, in a stall's catch-up, gets its
// first tags at once too, but no cache: a step among them may be a lie told
// on time, undone so once they stop coming at once. One further than a stall
// holds a track is no pause there (the tags either side of a pause in it
// were sent no further apart): the truth after the lie, on from where the
// step left by a tag for each since, undoes it in the same burst; a lie that
// ran past the bound there is held at it, its step's lead climbing with the
// burst, as the truth it stood in for came at once too. A stall's late tags
// that end on a pause of their track leave it late until its first tag after
// the silence (or the first apart from them, no higher than a pace still on
// the lead the stall found: the pause came while the server held them; junk
// ahead in a burst as soon after them leaps off it, or lands under a lead the
// pace left), which comes on time again: a step back to the lead the track had
// before the stall, or below it where the track grew later, that no lie told
// on time takes (the least lie lands above it by more than half its size). So
// it is never undone, and the late trail it left is none to return to (junk
// stamped behind lands there soon after); one landing higher, a lie ahead told
// as that first tag, waits as after a cache, and the truth after it may still
// land on that trail. Back on that lead it is so however little it lifts the
// track above a pace its late tags lowered; below the pace it may be a lie
// ahead that the truth, later, lands under. A stall at the track's start, or
// right after its first tag, found it on no lead of its own. An honest track
// never goes back nor repeats a stamp it went on from, so none of this touches
// it.
//
// A step taken and left at once is a lie of one tag: the tag after it,
// back on from the tag before the step, undoes it. Not where the step came
// after a silence and took the track no higher than its pace, the tag
// after it apart: a pause's first tag, back on the pace from a stall's
// late tag before the silence (a catch-up's tags come at once, the truth
// after a lie among them too). A lie stamped behind lands there, between
// the two, and is no truth back. Nor where no lie told on time takes the
// step (a cache at join that ended on a pause, its first live tag): a tag
// back on from the cache's last is a lie stamped behind beside the truth.
// Where the tag before the step was the first after a silence, the tag
// back waits as after a cache: a lie stamped behind as a pause's first tag,
// the truth, then the lie again. Not where that tag
// was a stall's first late tag, on from the one before the silence by about a
// tag, the other track silent from the same time (a stall of both), and the
// three came at once: junk ahead in a burst stepped off the catch-up, the
// truth between its tags (the step counts from that tag, even a picture
// reordered behind the furthest before the silence). A lie stamped behind
// lands on the stamps before a pause only by the pause's size, and the other
// track keeps coming through it or fell silent at another time. Junk taking
// the step again at once, from the truth back there or on the trail the step
// left, is undone by the next true tag while the catch-up goes on. An honest
// track never goes back, so none of this touches it.
//
// A track whose lateness grows slides below its pace, or comes back below
// it from a silence (a pause, or a stall once its late tags have caught up
// at once). Its tags spread out as they come, each further on than the
// last and none back up; kept so for kLaterPaceMs and three tags, that
// lower lead is its pace, not a window later: junk stamped behind soon
// after, crossing the truth's stamps, would find the truth on no pace of
// its own. A lie stamped behind steps below the pace at once, never slides;
// told as the first tags after a silence it is taken so, and undone as any
// lie the pace took. Pictures reordered behind tell nothing of it.
// Over a pause its lateness may grow at once: the tags after it come later
// than their stamps moved on, as after a stall, yet apart, as sent. Where they
// kept a pace of their own since, none come at once, no stall held them, and a
// step from there after the next silence is no stall's end. A lie ahead told
// as a pause's first tags, above a pace the track kept apart, is undone by a
// tag gone back further than its step, no lower than that pace by more than
// two tracks lie apart: the truth after the pause, later by what its lateness
// grew over it. A pace only a burst began says nothing of where the truth
// stands: junk stamped behind lands so. Where the tags spread out as they
// come, the step and the way back each miss the lie's size by how much later
// than a tag's step their tag came, both alike (the first tag after a cache's
// burst comes late by the burst, and the way back on time shows none). An
// honest track never goes back, so none of this touches it.
//
// A track that begins in a stall's catch-up begins its pace on its first
// tag, the latest, and its tags climb from there at once to where its truth
// stands. A pace no tags kept apart, that such a climb rose above by more
// than the truth's spread and no higher than a stall holds a track, stands
// where the climb ended: a lie stamped behind among the climb, or on time
// after it, lands near the first tag and is no truth back on the pace, nor
// the lead the track had before its break. Against the other track's lead
// then, late in the same burst, the pace stands as it began. Junk in a
// burst climbs on past that, and a climb fresh from a break is the break's
// own, never the truth's. So is a pace begun fresh from a break in place
// of one the track kept apart, until tags keep it apart too: junk re-based
// in a catch-up begins it at once, and a tag of it back there is the junk
// again. An honest track never goes back onto either.
// The climb is one burst: it ends kAtOnceMs after its first tag, and a tag
// behind it (a reordered picture, junk stamped behind) leaves it standing.
// Junk in a burst begun among the late tags runs on as fast for seconds,
// past the truth's stamps, and would carry the climb off where the truth
// stands; one junk tag behind would end it low. The truth after the junk
// keeps where the burst left it.
//
// Junk stamped behind that runs on faster than real time crosses the
// truth's stamps, and a true tag among it may land on the junk's offset.
// So a track fresh from a break whose tags all keep its earlier pace for
// kStrandedMs returns to it, and a return breaks from the stamp that took
// the track furthest as well as from its last. A track whose lateness grows
// meanwhile slides below that pace, its tags spread out as they come: the
// pace sinks with it by no more than the time since (no lateness grows
// faster than arrival runs on), never for copies of one tag, which stand
// still while arrival runs on. A silence counts for none of that time: a
// stall held the track's tags, and the first of them sinks by all of it
// whether or not a lateness grew (junk on time across a stall, after a
// catch-up that left the track late, sinks so); a growing lateness spreads
// tags by gaps short of one. A picture reordered behind sinks only as
// far as the tags running on have sunk since, whatever its depth: junk a
// little behind, on time beside a pace it never left, sinks nowhere, and
// its reordered pictures stay below. A picture reordered behind the
// furthest, no further than the track's pictures ever went, keeps the pace
// there as if it came that much sooner: a lateness that grows leaves it
// below by more than its reorder, while the reference pictures between keep
// it; a lie's own reordered pictures land below by the lie as well. Not on a
// pace no tags kept apart: a stall's climb says nothing of how far below it
// the truth's reordered pictures land. A stall caught up takes a track off
// its trail but never ahead of its pace: no return and no undone step goes
// back from there. An honest track never breaks, so it never reaches this.
// Such junk runs on to the bound and is re-based there tag by tag, until
// its own stamps reach where the bound holds the track: on the other
// track's offset, far above the pace. A tag landing more than kRejoinMs
// above the pace the track kept takes no offset of the other track: there
// the junk would begin a pace anew and leave the truth back on none. The
// truth lands on its pace, a busy server's late tags below it.
//
// Junk in a burst runs the track on faster than real time, as its own
// continuation or re-based at the bound, and a stall as it ends holds the
// truth back while it ran. So a tag after a silence that runs on from the last
// tag that kept the track's pace by less than the silence, where the track's
// stamps ran on since faster than real time, while the other track kept its
// lead (or lost as much of it: a stall of both holds both tracks back alike),
// is the truth back, late. The junk may fill that silence, the track hearing
// from it all along: the silence then counts from the last tag that kept the
// pace, and the truth a stall held comes in order, on from there by no more
// than a reordered picture. Where the truth came back among the junk tag by
// tag since, both count from the truth's own last tag back: each true tag
// comes at once after a junk tag and keeps no pace, and junk crossing the
// truth's stamps may have kept it last, above where the truth's run went on.
// Not where the junk's last stamp lands near it: the junk crossed the truth's
// stamps, and the track would take the junk after it for its continuation.
// Back so, a window of tags starts anew as after a silence, so that the junk
// re-based onto the truth's stamps takes no pace. An honest track never runs
// on from its pace so fast that its next tag goes back.
//
// Junk stamped behind in a burst may take the track off its pace's offset
// while its lateness grows (a busy server catching up, a pause that left it
// later). The truth comes back apart from the burst, running on at about
// real time from the last tag the track took on that offset, below the pace
// by what its lateness grew, no further above it than its spread, while the
// other track kept its lead (or lost as much): the track goes back there.
// Junk comes at once, and a lie told on time comes apart after tags that
// came apart too. An honest track never leaves its offset.
//
// Junk a reordered picture off in a burst is taken as the track's own
// continuation and runs it on, re-based at the bound once past it. So a tag
// gone back that runs on at no more than real time from a tag the track
// took before the burst (its first, where the junk came right after it as
// the track began; or one it went back to since, further than a reordered
// picture: junk steps back by less among itself), where the burst ran the
// track on faster than real time and above its pace, is the truth back. A
// stall's late tags come at once and climb no higher than the pace, and an
// honest track never goes back, so neither is taken for this. Nor is a
// tag stamped as the last the track took behind its furthest: copies of
// one tag, the first of them passing for a reordered picture (an honest
// track never repeats a stamp). A true tag may come in the same
// millisecond as the burst's first, within a reordered picture under it
// (after a pause over which the track grew later, junk ahead by less
// passes for the pause's own first tag): the truth runs on from that tag
// as well, and the run at once after a silence that it makes look like a
// stall's catch-up held nothing back. Running on from that tag, the truth
// goes back behind it no further than the track's pictures ever went: a
// pace only a cache at join kept lies below where a stall's late tags
// climb, and a lie stamped behind among them lands further behind a tag of
// their runs. Further under it, back on the trail the pause left, that
// true tag waits there as a return the burst may yet break from; held, it
// still says where the track stood before the burst.
//
// Junk a reordered picture ahead, sent with a stall's catch-up, takes the
// track as its first tag leaps from the truth's last (the silence hides the
// leap), and the true tags at once behind it pass for reordered pictures.
// Both runs stand on one offset then; the junk runs on faster, and the
// next true tag falls behind it by more than a reordered picture. A tag
// that runs on by a tag from the last kept behind the leap (or, soon after
// one did so, from where a later leap of the junk left the truth) is that
// truth: it keeps its own stamps, gone back, and the junk beside it never
// takes the track back further than the truth. A copy of the leap's tag
// is none; a tag of that run that takes the track on ends it (the truth's
// catch-up crossed the junk, whose tags behind it now break as before).
// An honest track never goes back so far, so none of this touches it.
//
// Junk ahead in a burst begun within a second of the truth, beside a
// catch-up, runs the track on to its bound (so does junk stamped behind
// that crosses the truth's stamps), and each true tag among it goes back
// behind the junk and breaks, re-based tag by tag. So a tag gone back
// so that runs on from the last break's tag, gone back too, at no more than
// real time on the offset the track kept before its first break, while the
// track's stamps ran on faster than real time between the two (by more than
// a reordered picture, or at twice real time in a burst), is the truth: the
// track goes back there. Junk stamped behind in a burst runs on from its own
// break faster than that, and a lie behind told on time between true tags
// leaves the track where the truth stood, running on no faster than them.
// An honest track never breaks, so none of this touches it.
//
// A lie told while a busy server catches up looks like the truth while it
// runs: the true tags too come late in a burst, ahead of real time from
// behind. So a track a break took off its offset remembers the offset it
// kept before; once its stamps on that offset have kept pace with arrival
// for kLaterUndoMs, near the lead it had there, while the other track kept
// its offset, it goes back to it, later than a return that the truth
// shows at once. The other track's lead is no measure then: it is late by
// its own stall's catch-up, or stands where a pause left it. Tags that
// come at once are still catching up and start no window. A track whose
// lateness grows after the stall slides below the lead it came back to, its
// tags spread out, each a little lower than the last (by no more than half a
// reordered picture): the window follows it down, where it slides further
// than jitter moves a lead. A lie stamped behind steps below at once and
// never slides. A tag there further behind the
// stamps kept on that offset than a reordered picture starts the window
// again: what stood there was a lie that landed near.
// Only beside a stall (a silence after which a track's stamps ran on by
// less than it, or the tags it held came at once; from kCaughtUpMs before
// the break on): elsewhere the truth shows at once, and a long lie stamped
// behind on a track whose clock gains drifts up to the lead the track had
// there. Where the track kept a pace, a last tag before the break late below
// it was a stall's, caught up since: the truth keeps the pace, and junk
// stamped behind lands near that late lead (unless a step ahead since the pace
// began, where the track still stands, may have moved the pace). A change both
// tracks make leaves nothing to go back to; an honest track never breaks, so
// it never goes back.
// Junk in a burst re-based at the bound tag by tag leaves the track there,
// further above every lead it had before its first break than two tracks
// lie apart. The truth after it may keep pace on that offset as far below
// those leads as a stall holds a track (its lateness grew under the junk),
// or as far above a stall's late lead (caught up since), stall or none: a
// lie stamped behind on time is re-based where the track stood, never so
// far ahead, and junk in a burst starts no window.
// Neither the pace window nor kStrandedMs counts a tag that runs on, each
// tag from the last, from one stamped behind where a stall's late tags took
// the track as a break cut their climb off at once (further behind than
// its pictures go back, on the offset before the break): a lie stamped
// behind told on time from the climb keeps the pace the stall's first late
// tag began, and climbs on time through the stamps the truth already took.
// The truth never goes back so; after the lie it leaps up off that run.
// Not where a late tag stepped on as far as a lie ahead, the stall's
// first late tag ran on further than a tag from the one before the
// silence (a lie ahead told there), or a tag since the track's top landed
// further below it than its pictures go back (the truth late behind a
// lie ahead that ran on across the stall, held below it): a lie took the
// track where it stood, and the truth after it lands behind. Nor beside
// no stall: junk in a burst crosses the truth's stamps, and the truth
// among it is stranded.
//
// A break among a stall's late tags takes the track where the catch-up had
// got to. The truth after the lie, on the offset before the break, may come
// as far on as the catch-up had left to go, up to the pace the track kept
// and no higher: the server caught up while the lie held the track. Back
// that far on, the trail the break left was the lie's, none to return to.
// So may it where junk in a burst ran the track past it, going back from
// the junk's last stamp. A lie stamped behind on time there climbs with
// the late tags and runs on from its own last stamp: no truth back.
// Where no tags kept the pace apart (a cache's burst or the stall's own
// climb began it), the lead the stall found the track on stands for it:
// the late tags climb back there, and a lie ahead lands above it by its
// size.
//
// Junk stamped behind in a burst, re-based onto each true tag that goes
// back among it, runs on faster than real time towards the truth's stamps.
// A true tag that comes as the junk's stamps near its own, at once with
// the junk's last tag, leaps past that tag's stamp, and past the one that
// took the track furthest, by more than two tags' steps and a reordered
// picture, though by less than a return breaks from: where the junk ran
// the track on, it is the truth back from the break all the same. The
// junk runs on from its own stamps by about a tag's step; a lie told on
// time leaps only across a pause, which comes apart, or as a reference
// picture after those reordered behind it, where nothing ran the track
// on. Beside no stall: a stall's late tags run on at once as well, and
// junk ahead among them leaps off them. An honest track never breaks.
// Such junk may run so far past the truth's stamps that the truth, back
// after a pause of its track longer than any stall, lands just past the
// junk's last stamp: on the break's offset the track would have grown
// later over the silence by more than a stall holds it. On the offset
// before the break it runs on from where the track stood by the arrival
// time since, however long the pause: the truth back. Copies stand still,
// and a lie told on time runs on no faster than real time.
//
// A busy server's catch-up hides more of a lie. Fresh from a break, a tag
// back on the other track's offset as far on as that track's catch-up ran
// leaves the trail the break took behind: it was the lie's, none to return
// to. The truth after a silence may have paused for part of it, a stall
// holding the rest: a tag at once after the break's, on the offset before
// it, may stand as far on as the break took the track (a lie stamped behind
// on time after a pause comes apart). A tag stamped as the one that took
// the track's last step ahead, landing where it did far behind the track,
// is a copy of that lie once a true tag carried the stamp too: a true tag
// may carry junk's stamp once, never a third time. The other track's step
// since a lie's step holds it from being undone only where both are of
// one size (a change both tracks make); a pause of its own says nothing.
// Copies of one lying tag stand still: those told at once after the truth
// went back from it are dropped. An honest track never goes back, breaks
// nor repeats a stamp, so none of this touches it.
//
// A stall's first late tag may step its track ahead by any size: the
// silence hides the step. A break that goes back from it onto the run of
// the tag before it keeps the track's run; a tag that runs on from that
// first late tag, as its own run would, is junk sent beside the truth in
// the catch-up, never a return to where it took the track: the truth
// after the lie keeps to the run the break kept. Where the first
// late tag was a pause's and the break a lie stamped behind, the truth
// that runs on from the pause's tag still lands on the other track's
// offset, and takes it. Not at once where the break ran on from the tag
// before the silence by a tag: the stall's late tags, which junk ahead in
// a burst stepped off as the first of them; its next tag, at once beside
// the truth, would take the track back onto its stamps. An honest track
// never breaks, so none of this touches it.
//
// Sequence headers are no media and stay off the clock (OffClock). Every
// connection starts the clock anew (Reset). Stamps are taken modulo 2^32,
// as the wire's; the clock keeps its positions in 64 bits.
//
// Used by one thread (the puller's); arrival times are the caller's
// monotonic milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace qor_media {

// The tolerances are the honest streams' extremes: a server sends up to
// 10 s of one track or both at once at join; an encoder's clock gains up
// to 3.6 s on ours (0.1 % for an hour, 1 % for five minutes); a busy
// server stalls up to 3 s and then catches up (from behind what the cache
// and the drift put ahead); delivery jitters, and a reference picture goes
// ahead of the pictures reordered behind it.
constexpr int64_t kJoinCacheMs = 10000;
constexpr int64_t kDriftMs = 3600;
constexpr int64_t kCaughtUpMs = 3000;
constexpr int64_t kJitterMs = 1000;
constexpr int64_t kAheadMs = std::max(kJoinCacheMs + kDriftMs, kCaughtUpMs) + kJitterMs;
// A picture stamped by its presentation time in decoding order (B-frames)
// goes back up to three frames at 15 fps, and less than this.
constexpr int64_t kReorderMs = 500;
// The two tracks of a stream lie up to 5 s apart on the wire; the drift
// since the stream began and a stall at the first tag add to it.
constexpr int64_t kSkewMs = 5000;
constexpr int64_t kFirstTagSkewMs = kSkewMs + kDriftMs + kCaughtUpMs + kJitterMs;
// A tag that breaks its continuation takes another offset only where its
// stamp then follows the track's last one as closely as this.
constexpr int64_t kRejoinMs = 1000;
// The continuations a track remembers to return to after a lie.
constexpr int kMarks = 4;
// A track keeps pace with arrival while its tags' lead stays this close
// to the least of the last kPaceWindowMs: half the least lie (a
// reorder), so a lie's own tags, however fast they run on, never move it.
// The truth back after a lie lies up to kPaceAboveMs above that least
// (its own spread over the window), still short of the least lie.
constexpr int64_t kPaceMs = kReorderMs / 2;
constexpr int64_t kPaceAboveMs = kReorderMs - 100;
constexpr int64_t kPaceWindowMs = 2 * kRejoinMs;
// A track that still stands where a break took it, while its stamps on
// its offset from before the break have kept pace with arrival for this
// long and the other track kept its own: the truth back after a lie told
// in a busy server's catch-up, which looked like the truth while it ran.
constexpr int64_t kLaterUndoMs = kPaceWindowMs;
// A lie runs for this many tags at most.
constexpr int64_t kLieTags = 2000;
// Less than this off its offset from before is where the track stands.
constexpr int64_t kUndoneMs = 100;
// Fresh from a break, a track whose every tag kept its earlier pace this
// long is the truth: junk running on ten times real time or faster
// crosses that pace within a few tags.
constexpr int64_t kStrandedMs = kPaceWindowMs / 4;
// A track whose tags kept a lead below its pace for three tags spread out
// over this long, as they were sent and not caught up at once, has grown
// later: its pace is there.
constexpr int64_t kLaterPaceMs = 100;
// A track gone back onto its pace from its continuation stays where it
// stood this long: longer than a true tag takes to follow another.
constexpr int64_t kHoldMs = 150;
// The truth back after a lie, sent on time, lands no further below its
// track's pace than a delivery's spread over the window; a lie's reference
// picture stamped behind lands further (the least lie outruns any reorder).
constexpr int64_t kBelowPaceMs = kReorderMs / 5;
// The least lie told on time lifts its track's lead by as much less: its
// first tag comes up to a delivery's spread late, after a reference picture
// reordered ahead of the slot it takes.
constexpr int64_t kLeastStepMs = kReorderMs - kBelowPaceMs;
// Tags of one track this close came at once (a cache sent as fast as the
// socket takes it): less than half the shortest step between tags.
constexpr int64_t kAtOnceMs = 10;
// A track's first tag alone above the tags after it, come at once with the
// first of them, is a lie of that one tag once they have kept apart this
// long: within a second of it, a slow track's tag and jitter aside.
constexpr int64_t kAloneMs = 850;

// The arrival time pullers stamp a tag with as it is read.
inline int64_t StreamArrivalNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class StreamClock {
 public:
  enum Track { kAudio = 0, kVideo = 1 };

  // The continuous stamp of a media tag of `track` stamped `raw` that
  // arrived at `arrivalMs`; `*jumped` is set when it was a discontinuity,
  // `*repeated` when the tag is a copy of a lie already undone, which the
  // caller drops.
  uint32_t Map(Track track, uint32_t raw, int64_t arrivalMs, bool* jumped, bool* repeated = nullptr) {
    *jumped = false;
    if (repeated != nullptr) *repeated = false;
    State& own = tracks_[track];
    const State& other = tracks_[1 - track];
    if (passThrough_) {
      begun_ = true;
      own.started = true;
      own.pos = raw;
      return raw;
    }
    if (!begun_) {
      begun_ = true;
      anchorArrival_ = arrivalMs;
      anchorPos_ = raw;
      Begin(own, 0, raw, arrivalMs, 0);
      own.joinCache = true;
      return raw;
    }
    const int64_t arrivalPos = anchorPos_ + (arrivalMs - anchorArrival_);
    bool restarted = false;
    if (own.started && own.firstBeyond && (arrivalMs - own.firstArrival <= kAheadMs || own.firstStill)) {
      // A track whose first tag lay beyond the bound (a lie told before the
      // track began) begins anew at the first tag that breaks from it; an
      // honest first tag lies within the bound. Copies of that tag, however
      // long, are the lie still: the truth has not begun.
      const int64_t c0 = Unwrap(raw + own.offset, own.pos);
      if (c0 < own.pos - kReorderMs || c0 > own.pos + std::max<int64_t>(0, arrivalMs - own.arrival) + kRejoinMs) {
        own = State();
        restarted = true;
      } else if (raw != own.lastRaw) {
        own.firstStill = false;
      }
    }
    bool holdFirst = false;
    if (own.started && own.firstRun.known && arrivalMs - own.firstArrival <= kAheadMs) {
      // First tags at once, and a tag among them back below the first on
      // the other track's offset: junk before the track began, or junk
      // stamped behind. Whichever the truth keeps coming on, apart, is it.
      State::FirstRun& f = own.firstRun;
      const int64_t onFirst = Unwrap(raw + own.firstOffset, own.firstPos);
      const int64_t since = arrivalMs - f.arrival;
      const int64_t c0 = Unwrap(raw + other.offset, other.pos);
      if (!f.broke) {
        if (!own.atJoin || own.hasPrevious || arrivalMs - own.arrival >= kAtOnceMs) {
          f.known = false;
        } else if ((c0 <= own.firstPos - kReorderMs && c0 >= other.pos - kFirstTagSkewMs) ||
                   (c0 > own.firstPos + kRejoinMs &&
                    c0 <= other.pos + std::max<int64_t>(0, arrivalMs - other.arrival) + kFirstTagSkewMs)) {
          f = {true, true, raw, arrivalMs, own.arrival, own.pos, 0, 0, arrivalMs,
               own.arrival == own.firstArrival && own.pos == own.firstPos, -1};
          // Ahead of them instead: the first tags' run is what stays below.
          f.ahead = c0 > own.firstPos;
          f.lastApart = arrivalMs;
          f.copiesSince = true;
        }
      } else if (onFirst >= f.top + (arrivalMs - f.lastOnFirst) - kReorderMs &&
                 (!f.ahead || static_cast<int32_t>(raw - f.raw) < since - kReorderMs)) {
        const bool held = f.holding;
        if (arrivalMs - f.lastOnFirst >= kAtOnceMs) f.known = false;
        f.top = std::max(f.top, onFirst);
        f.lastOnFirst = arrivalMs;
        ++f.onFirst;
        // Copies of the first tag stand still: no truth runs on there.
        const bool copy = !f.ahead && onFirst == own.firstPos;
        if (!copy) f.apart = 0;
        f.copiesSince = f.copiesSince && copy;
        // The tag ahead kept as the track's step, right after the first
        // or run on since: the first tags' run at once below it may be
        // junk, and goes nowhere until one side comes apart. The first
        // tags' run apart is the truth: the track begins anew on it.
        holdFirst = f.known && f.ahead && onFirst < own.pos - kReorderMs && (f.alone || f.onAhead > 0);
        f.holding = holdFirst;
        if (held && !f.known) {
          own = State();
          restarted = true;
        }
      } else if (std::llabs(static_cast<int32_t>(raw - f.raw) - since) > kReorderMs) {
        f.known = false;
      } else {
        ++f.onAhead;
        // Copies stand still, and a tag right after a dropped one came at
        // once with it.
        // Where only copies of the first tag came between, standing more
        // than a reordered picture above the run, it came apart from its
        // own last tag: a true picture never stands so far back.
        const bool pastCopies = f.copiesSince && arrivalMs - f.lastApart >= kAtOnceMs &&
                                own.firstPos - onFirst > kReorderMs;
        f.apart += (arrivalMs - f.last >= kAtOnceMs || pastCopies) && raw != f.raw && raw != own.lastRaw;
        f.lastApart = arrivalMs;
        f.copiesSince = true;
        if (f.apart == 1 && f.apartSince < 0) f.apartSince = arrivalMs;
        // A first tag alone above them: a lie of that one tag, or the truth
        // that junk stamped behind from its second tag holds off; that junk
        // ends within a second of its first tag, or is taken.
        const bool alone = f.alone && f.apartSince >= 0 && arrivalMs - f.apartSince >= kAloneMs;
        if (f.apart >= 2 && (f.onFirst > 0 || alone) && c0 >= other.pos - kFirstTagSkewMs &&
            c0 <= other.pos + since + kFirstTagSkewMs) {
          own = State();
          restarted = true;
        }
      }
      f.last = arrivalMs;
      if (holdFirst) return static_cast<uint32_t>(own.pos);
    }
    if (!own.started) {
      // Begun on the other track: this track may lie as far from it as the
      // tracks are skewed, ahead of where it stands or may have gone since
      // (it paused, or its cache at join was of before a pause).
      const int64_t c = Unwrap(raw + other.offset, other.pos);
      const int64_t otherNow = other.pos + std::max<int64_t>(0, arrivalMs - other.arrival);
      const int64_t otherCap = std::max(otherNow, arrivalPos + other.ref + kAheadMs);
      const int64_t lowest = other.pos - kFirstTagSkewMs, highest = otherCap + kFirstTagSkewMs;
      int64_t at = c;
      bool held = false;
      if (c < lowest && lowest - c <= kAheadMs && c >= arrivalPos + other.ref - kJitterMs) {
        // Not behind its arrival: the other track's cache ran further ahead.
        at = lowest;
        held = true;
      } else if (c < lowest || c > highest) {
        *jumped = true;
        at = otherNow;
      }
      Begin(own, static_cast<uint32_t>(held ? c : at) - raw, at, arrivalMs, at - arrivalPos);
      // Its next tag steps from this one.
      own.lastRaw = raw;
      own.firstBeyond = *jumped;
      own.firstStill = true;
      own.joinCache = other.atJoin && arrivalMs - other.arrival < kAtOnceMs;
      own.firstArrival = arrivalMs;
      own.firstPos = at;
      own.firstOffset = own.offset;
      own.firstRun.known = !restarted && !held && !*jumped;
      *jumped = *jumped || restarted;
      own.held = held;
      own.ref = std::min(at - arrivalPos, other.ref + kFirstTagSkewMs);
      own.trail.ref = own.ref;
      own.climbLead = at - arrivalPos;
      return static_cast<uint32_t>(at);
    }
    // A stall: a silence (or the track's start), and the tag after it
    // stamped on from the last by less (a pause's stamps move on over it),
    // or the next come at once, held. Whether the track's tags since its
    // last silence were a stall's, and its lead before that silence.
    const bool lateRun = own.started && own.stallRun == own.silenceEnded;
    const int64_t stallFrom = own.silenceFrom;
    // A stall at the track's start, or right after its first tag, found it
    // on no lead of its own.
    const bool fromLead = own.silenceEnded != own.beganAt && own.silenceSince != own.beganAt;
    // A pace its tags kept apart since that silence, below where it found
    // the track, none of them come at once: its lateness grew over a pause,
    // no stall held it.
    const bool grewLater = lateRun && !own.stallHeld && own.pace.known && own.pace.offset == own.offset &&
                           own.pace.anchored >= own.silenceEnded && own.pace.keptMs >= kLaterPaceMs;
    if (own.started && arrivalMs - own.arrival > kPaceWindowMs / 4) {
      own.runStep = 0;
    } else if (own.started) {
      own.runStep = std::max<int64_t>(own.runStep,
                                      static_cast<int32_t>(raw - own.lastRaw) - (arrivalMs - own.arrival));
    }
    if (own.started) {
      const int64_t onTop = Unwrap(raw + own.offset, own.pos) - own.pos;
      own.deepBefore = own.deep;
      if (onTop > 0) {
        own.deep = false;
      } else if (-onTop > std::min(own.reorderMs, kReorderMs)) {
        own.deep = true;
      }
    }
    if (own.started && arrivalMs - own.arrival > kPaceWindowMs / 4) {
      if (static_cast<int32_t>(raw - own.lastRaw) < arrivalMs - own.arrival - kReorderMs) {
        stallEnded_ = arrivalMs;
        own.stallRun = arrivalMs;
      }
      own.stallHeld = false;
      own.silenceEnded = arrivalMs;
      own.silenceFrom = own.lastLead;
      own.silenceSince = own.arrival;
      // On from the tag before the silence by about a tag: held, as sent.
      const int64_t onLast = static_cast<int32_t>(raw - own.lastRaw);
      own.stallOn = onLast > -kReorderMs && onLast <= MeanStep(own) + kPaceMs + own.reorderMs;
    } else if (own.started && arrivalMs - own.arrival < kAtOnceMs && own.silenceEnded == own.arrival) {
      stallEnded_ = std::max(stallEnded_, own.arrival);
      own.stallRun = own.arrival;
      own.stallHeld = true;
    }
    const int64_t ownNow = own.pos + std::max<int64_t>(0, arrivalMs - own.arrival);
    const int64_t copies = own.breakCopies;
    if (copies > 0) own.breakCopies = own.hasPrevious && raw == own.breakRaw ? copies + 1 : 0;
    const int64_t stepCopies = own.step.known ? own.step.copies : 0;
    if (stepCopies > 0) own.step.copies = raw == own.step.raw ? stepCopies + 1 : 0;
    // A silence among the copies: a pause of the track they stood in for.
    const int64_t copyGap = arrivalMs - own.arrival > kPaceWindowMs / 4 ? arrivalMs - own.arrival : 0;
    if (own.breakCopies > 0) own.breakSilent += copyGap;
    if (own.step.known && own.step.copies > 0) own.step.silent += copyGap;
    if (own.step.known && raw == own.step.raw) ++own.step.seen;
    const int64_t otherLead = other.pos - (anchorPos_ + (other.arrival - anchorArrival_));
    const int64_t cap = arrivalPos + own.ref + kAheadMs;
    auto follows = [&](uint32_t offset, int64_t upTo, int64_t* c) {
      *c = Unwrap(raw + offset, own.pos);
      return *c >= own.pos - kReorderMs && *c <= upTo && *c <= cap;
    };
    // A step ahead told on time that took the track to its bound, kept with
    // arrival since and pushed past it by a delivery's jitter, a clock that
    // gains (1 % at most) or a picture reordered, is held there, not broken
    // from: the step stays the one its truth goes back by. Junk that runs on faster than
    // real time leaves the step's lead at once.
    auto atBound = [&](int64_t* c) {
      State::Step& st = own.step;
      if (!st.known || st.honest || st.offset != own.offset) return false;
      const int64_t on = Unwrap(raw + own.offset, own.pos);
      // Such a step among a catch-up's first tags climbs with the burst:
      // the truth it stood in for came at once too.
      if (BeyondStall(st) && own.atJoin && arrivalMs - own.arrival < kAtOnceMs && on > cap) {
        st.lead = std::max(st.lead, on - arrivalPos);
      }
      const int64_t gained = std::max<int64_t>(0, arrivalMs - st.arrival) / 100;
      if (on <= cap || on - arrivalPos > st.lead + kPaceMs + gained + own.reorderMs || on < own.pos - kReorderMs) {
        return false;
      }
      *c = std::max(own.pos, cap);
      return true;
    };
    // Back on the other track's offset, or on its own from before its last
    // break: where a lie among true tags ends.
    // Fresh from a break, further on by as far as the other track's stamps
    // ran ahead of arrival since (a catch-up, at once).
    const int64_t otherAhead =
        own.hasPrevious && other.started
            ? std::max<int64_t>(0, other.pos - own.breakOtherPos - (arrivalMs - own.breakArrival))
            : 0;
    // A copy of the break's tag follows nothing: its copies, held as
    // repeated while arrival ran on, would reach where the track would
    // stand by now.
    const bool breakCopy = own.hasPrevious && raw == own.breakRaw;
    auto rejoins = [&](uint32_t offset, int64_t* c) {
      return !breakCopy && follows(offset, ownNow + otherAhead + kRejoinMs, c) && *c >= own.pos;
    };
    // Back where the track stood before a lie: what was queued under the
    // lie and is stamped after the tag goes.
    bool wentBack = false;
    bool cameBack = false;
    auto returned = [&](int64_t at) {
      cameBack = true;
      *jumped = at < own.pos;
      wentBack = at < own.pos - kReorderMs;
      own.hasPrevious = false;
      own.pos = std::min(own.pos, at);
      own.settled = true;
      own.aheadSince = -1;
      own.step.known = false;
      own.stepBefore.known = false;
      own.trail = {own.offset, at, arrivalMs, own.ref, std::min(own.trail.lead, at - arrivalPos), otherLead, 0};
    };
    // Junk from behind that crossed the truth's stamps runs on from its
    // last stamp by about a tag's step; a true tag among it leaps further
    // in the same moment, though by less than a return breaks from. Not
    // beside a stall, whose late tags junk ahead leaps off: junk ahead runs
    // on from where the break left by a tag. Unless the track's last tag,
    // on the offset before the break, lies below where the break left it
    // by more than a reordered picture, and the tag leaps from there by
    // more than two tags past the arrival time since: junk from behind
    // still short of the truth's stamps, the truth's next reference past
    // its pictures reordered behind.
    const int64_t tagOn = 2 * MeanStep(own) + own.reorderMs;
    const bool junkBelow =
        own.hasPrevious &&
        Unwrap(own.lastRaw + own.previous, own.breakFrom) < own.breakFrom - kReorderMs &&
        Unwrap(raw + own.previous, own.breakFrom) - own.breakFrom >
            arrivalMs - own.breakArrival + 2 * MeanStep(own);
    const bool leaps = own.hasPrevious && arrivalMs - own.arrival < kAtOnceMs &&
                       (junkBelow || stallEnded_ < own.breakArrival - kCaughtUpMs) &&
                       static_cast<int32_t>(raw - own.lastRaw) > arrivalMs - own.arrival + tagOn &&
                       static_cast<int32_t>(raw - own.posRaw) > arrivalMs - own.posArrival + tagOn;
    // After junk in a burst, a tag just past its last stamp after a silence
    // longer than a stall holds a track: the truth back from a pause.
    const int64_t silentFor = arrivalMs - own.arrival;
    const int64_t pastLast = static_cast<int32_t>(raw - own.lastRaw);
    const bool pausedPast = own.hasPrevious && own.breakRunAtOnce && own.breakRunTags >= 3 &&
                            silentFor > kPaceWindowMs / 4 && pastLast >= 0 &&
                            pastLast < silentFor - kCaughtUpMs - kJitterMs;
    // Where the break after a silence took the track ahead as if the track had
    // paused, the truth may run on from where it stood before: a stall held
    // it, or it paused for less than the silence, and the break was a lie's.
    // So may it where the stamps the break took ran on faster than real time
    // by more than a reordered picture (junk in a burst, whose true tags
    // between run on from where the track stood), unless it stands above the
    // pace the track kept there with arrival (the truth after a stall, late in
    // a catch-up on the break's offset, ran on so from a lie ahead; a pace
    // only bursts kept is none), or is a copy of the tag the track broke off
    // from.
    auto fromBreak = [&](int64_t* c, bool broke) {
      *c = Unwrap(raw + own.previous, own.breakFrom);
      const int64_t since = arrivalMs - own.breakArrival;
      // Among a stall's late tags the truth's own climb runs on so, up to
      // the pace, and a lie's tags told on time climb with it and then come
      // apart; the truth comes at once among junk's tags, or right after a
      // burst of them.
      const int64_t breakLead = own.breakFrom - (anchorPos_ + (own.breakArrival - anchorArrival_));
      const int64_t leftToGo = own.breakInStall && !own.breakRunAtOnce && arrivalMs - own.arrival >= kAtOnceMs
                                   ? std::max<int64_t>(0, own.breakCaughtUp - breakLead)
                                   : 0;
      const int64_t ranOn = own.pos - own.breakFrom - own.breakAhead - std::max<int64_t>(0, since) - leftToGo;
      // As Paced: above the pace by what the other track's lead moved, where
      // it did not keep it.
      const State::Pace& p = own.pace;
      const int64_t moved = std::llabs(otherLead - p.otherLead) <= kRejoinMs ? 0 : otherLead - p.otherLead;
      // Not so junk from behind and the truth's reference leaping past it:
      // a stall's catch-up leaves the truth above a pace its late tags
      // lowered.
      const bool early = !junkBelow && p.known && p.offset == own.previous && p.keptMs >= kPaceWindowMs / 2 &&
                         *c - arrivalPos - moved > p.Least() + kPaceAboveMs;
      // Junk from behind that ran past the truth's stamps stands above the
      // pace there, and a true tag after it goes back from its last stamp;
      // a stall's late tags that a break took climb no higher than the pace.
      const int64_t lastLead =
          *c + static_cast<int32_t>(own.lastRaw - raw) - (arrivalPos - (arrivalMs - own.arrival));
      const bool ranPast = p.known && p.offset == own.previous && lastLead > p.Least() + kReorderMs;
      // Every tag since the break came at once: a lie's own tags told on
      // time come apart, and only a burst runs on half a reordered picture
      // beyond real time between two true tags.
      const bool burst = own.breakRunAtOnce && own.breakRunTags >= 3;
      const bool junk = (ranOn > kReorderMs || (burst && ranOn > kPaceMs)) && !early &&
                        !(own.leftKnown && raw == own.leftRaw) &&
                        (static_cast<int32_t>(raw - own.lastRaw) >= 0 || ranPast);
      // Gone back from the junk's last stamp among a stall's late tags, the
      // truth may stand as far on as the catch-up had left to go, up to the
      // pace; a lie on time there climbs with the late tags and runs on from
      // its own last stamp.
      const int64_t pastJunk = ranPast && static_cast<int32_t>(raw - own.lastRaw) < 0
                                   ? arrivalPos + own.breakCaughtUp + kPaceAboveMs
                                   : INT64_MIN / 2;
      // A stall since the break holds the truth back as long; so may a
      // silence the junk hid, keeping the track busy, where the tag stands
      // no further behind where the track would stand by now than a tag
      // fresh from the break would.
      const bool onTime = since - (*c - own.breakFrom) <= kPaceWindowMs / 4;
      // The truth after that silence may have paused for any part of it,
      // a stall holding the rest, its late tags at once after the break's:
      // on by up to the silence the break took.
      const bool heldAtOnce = own.breakRunAtOnce && arrivalMs - own.arrival < kAtOnceMs;
      // So may the truth come apart from the tags before it, after a lie
      // told on time: its lateness grew by the rest of the silence. Not
      // after junk run on, whose own tags leap a pause and land there.
      const bool grown = !junk && arrivalMs - own.arrival >= kAtOnceMs;
      const int64_t paused = own.breakAhead > kReorderMs && (heldAtOnce || grown) ? own.breakAhead : 0;
      const int64_t fresh = pausedPast && junk && onTime ? since
                            : stallEnded_ >= own.breakArrival || onTime ? kCaughtUpMs + kPaceWindowMs / 4
                                                                        : kPaceWindowMs / 4;
      // A leap past the last stamp says nothing where no junk ran it on.
      if (!broke && !junk) return false;
      // The tag the break left may be a picture reordered behind: the
      // truth's next reference runs on from the one before it.
      return (own.breakAhead > kReorderMs || junk) && since <= fresh && other.started &&
             own.previous == other.offset && *c >= own.breakFrom - kReorderMs && *c < own.pos - kReorderMs &&
             *c <= std::max(own.breakFrom + std::max<int64_t>(0, since) + kPaceMs + paused + own.reorderMs, pastJunk) &&
             *c <= cap;
    };
    // Copies of one tag told on time hold the track still while the truth
    // they replaced runs on by a tag's step for each of them, however the
    // arrival times bunched (a stall caught up): the truth after them
    // stands that far on from where the track stood.
    // Fresh from a break among a stall's late tags, the truth on the offset
    // before it may come as far on as the catch-up had left to go: up to the
    // pace the track kept, no higher.
    // Where a tag beyond the bound after a silence took the break, its
    // re-base guessed a pause from the track's last tag; that tag may have
    // come late (a stall's, or a cache's that ended on a pause), and the
    // truth stands as much further on as a stall holds a track.
    const int64_t stallHeld = own.hasPrevious && own.breakBeyond ? ownNow + kCaughtUpMs + kJitterMs : INT64_MIN / 2;
    const int64_t previousUpTo =
        std::max({ownNow + kRejoinMs, arrivalPos + own.breakCaughtUp + kPaceAboveMs, stallHeld});
    // Junk stamped behind in a burst climbs, faster than real time, to
    // within a reordered picture of where the truth stood; running on at
    // once from the last tag's stamp and below the pace the truth kept
    // there, late or not, it is no truth back: that comes as it was sent,
    // or late only after a stall, and on from its own last stamp.
    auto belowAtOnce = [&](int64_t at) {
      const State::Pace& p = own.pace;
      const int64_t on = static_cast<int32_t>(raw - own.lastRaw);
      return p.known && p.offset == own.previous && arrivalMs - own.arrival < kAtOnceMs && on > 0 &&
             on <= kPaceMs && stallEnded_ < own.breakArrival - kCaughtUpMs &&
             at - arrivalPos < std::min(p.Least(), p.Late()) - kPaceMs;
    };
    auto afterCopies = [&](uint32_t offset, int64_t* c) {
      if (!own.hasPrevious || copies < 2 || raw == own.breakRaw || own.stepTags == 0) return false;
      *c = Unwrap(raw + offset, own.pos);
      const int64_t at = own.breakFrom + (copies + 1) * own.stepSum / own.stepTags;
      const int64_t off = CopiesOff(own, copies);
      return *c >= at - off && *c <= at + own.breakSilent + off && *c >= own.pos && *c <= cap;
    };
    int64_t c = 0;
    uint32_t burstOffset = 0;
    bool rebased = false;
    bool held = false, undoHeld = false, filled = false;
    // A return breaks from the stamps the track's last tag ran on: a lie
    // that runs on through where the truth stands is still the lie. Fresh
    // from a break it breaks from the stamp that took the track furthest
    // too: junk from behind that crossed the truth runs on from there,
    // whatever true tag came between.
    const bool breaks = std::llabs(static_cast<int32_t>(raw - own.lastRaw)) > kPaceMs &&
                        (!own.hasPrevious || std::llabs(static_cast<int32_t>(raw - own.posRaw)) > kPaceMs);
    // How far the stamp moved on from the last tag's beyond the arrival
    // time since.
    const int64_t gap = static_cast<int32_t>(raw - own.lastRaw) - (arrivalMs - own.arrival);
    // Fresh from a break, a reference picture of the stamps the break took
    // steps ahead of the pictures reordered behind it: it runs on from the
    // furthest tag, never back to where the track stood.
    const int64_t pastTop = static_cast<int32_t>(raw - own.posRaw);
    const bool reference = own.hasPrevious && !own.breakBackBy && pastTop > 0 &&
                           pastTop <= arrivalMs - own.posArrival + kReorderMs;
    const int64_t lastArrival = own.arrival;
    // That reference picture of a lie stamped behind lands below the
    // track's pace by as far as the lie outruns the pictures reordered
    // behind it; the truth back, come as it was sent, keeps the pace from
    // above. Not a stall's late tags: those come under it.
    auto lieReference = [&](int64_t at) {
      const int64_t silence = arrivalMs - lastArrival;
      return reference && silence >= kAtOnceMs && silence <= kPaceWindowMs / 4 && !CatchingUp(own) &&
             at - arrivalPos < own.pace.Least() - kBelowPaceMs;
    };
    // The track's last tag, just before this one, came back onto its pace:
    // the truth stands there, and a tag gone back from it is junk that
    // crossed its stamps, however near the pace it lands.
    const bool backJustNow = own.lastReturned && arrivalMs - lastArrival < kAtOnceMs && own.pace.known &&
                             own.pace.offset == own.offset && own.lastLead >= own.pace.Least() - kPaceMs &&
                             own.lastLead <= own.pace.Least() + kRejoinMs;
    // Junk ahead in a burst running on, at once, from the lie of one tag
    // that a true tag just left, back on from the tag before it.
    bool runsOnLie = false;
    if (own.stepLie.known && own.stepLie.copies && arrivalMs - own.stepLie.arrival < kAtOnceMs) {
      const int64_t ranOn = static_cast<int32_t>(raw - own.stepLie.raw);
      runsOnLie = ranOn > 0 && ranOn <= arrivalMs - own.stepLie.arrival + MeanStep(own) + own.reorderMs;
    }
    if (own.stepLie.known && arrivalMs - own.stepLie.arrival < kAtOnceMs) {
      // Junk ahead in a burst that a true tag just left, running on from
      // there: the lie told again, dropped, as the truth comes among it.
      // Junk runs on from its own last stamp by about a tag's step.
      const int64_t at = Unwrap(raw + own.offset, own.pos);
      const int64_t ranOn = static_cast<int32_t>(raw - own.stepLie.raw);
      const int64_t tagStep = own.stepTags > 0 ? own.stepSum / own.stepTags : kPaceMs;
      const bool again = own.stepLie.copies ? raw == own.stepLie.raw
                                            : ranOn >= 0 && ranOn <= arrivalMs - own.stepLie.arrival + tagStep +
                                                                         own.reorderMs;
      if (again && at >= own.stepLie.at && at > own.pos + kReorderMs) {
        // Copies of the lie's one tag dropped are copies all the same.
        if (own.stepLie.copies) {
          own.copied = true;
          own.copyRaw = raw;
        }
        own.stepLie = {true, raw, at, arrivalMs, own.stepLie.copies};
        if (repeated != nullptr) *repeated = true;
        return static_cast<uint32_t>(own.pos);
      }
    }
    if (own.held) {
      // The excess of a first tag past the bound: held there until the
      // track's stamps reach it.
      c = Unwrap(raw + own.offset, own.pos);
      if (c < own.pos && c >= own.pos - kAheadMs) {
        own.arrival = arrivalMs;
        return static_cast<uint32_t>(own.pos);
      }
      own.held = false;
    }
    // A stamp two tags in a row carried, behind the track: copies of one
    // tag, never the truth back on its pace however near it lands.
    const bool copyAgain = own.copied && raw == own.copyRaw && !AmongOwn(own, raw);
    // Right after the truth came back from a break, a tag that runs on from
    // the lie's last stamp, further behind than a reordered picture: the
    // lie again.
    const bool lieAgain = own.lie.known && own.breakUndone && !own.hasPrevious &&
                          static_cast<int32_t>(raw - own.lie.raw) > 0 &&
                          static_cast<int32_t>(raw - own.lie.raw) <= arrivalMs - own.lie.arrival + kPaceMs &&
                          Unwrap(raw + own.offset, own.pos) < own.pos - kReorderMs;
    const bool undoneBefore = own.breakUndone, fresh = own.hasPrevious;
    // Fresh from a break that kept the track's run, a tag that runs on from
    // the tag the break left, as that tag's own run would: junk sent beside
    // the truth, never a return to where it took the track.
    const int64_t onLeft = static_cast<int32_t>(raw - own.leftRaw);
    const bool leftRunsOn = own.hasPrevious && own.leftStepped && onLeft > 0 &&
                            onLeft <= arrivalMs - own.breakArrival + MeanStep(own) + own.reorderMs;
    own.lie.known = false;
    const uint32_t lastRawBefore = own.lastRaw;
    // A track on its own continuation, not fresh from a break, keeps it.
    int64_t onOwn = 0;
    const bool keeps = !own.hasPrevious && follows(own.offset, ownNow + kRejoinMs, &onOwn);
    own.behindRun = RunsBehind(own, raw, arrivalMs);
    if (!keeps && own.leftKnown && raw == own.leftRaw && arrivalMs - own.breakArrival <= kAheadMs &&
        static_cast<int32_t>(raw - own.lastRaw) > arrivalMs - own.arrival + kRejoinMs) {
      // A copy of the tag the track stood on when it broke off, ahead of
      // where its stamps since could have run: the lie the break left, told
      // again, not a continuation to return to.
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    }
    // A break right after a silence guessed where the pause ended; the tag
    // that came with it, on the offset both tracks kept before and where
    // the other track stands by now, says. After a cache at join the guess
    // kept the cache's lead: the tag stands as far off as tracks skew.
    const int64_t otherNowPos = other.pos + std::max<int64_t>(0, arrivalMs - other.arrival);
    const bool pauseSays = own.hasPrevious && own.previous == other.offset && !breakCopy &&
                           own.silenceEnded == own.breakArrival && arrivalMs - own.breakArrival < kAtOnceMs &&
                           follows(other.offset, cap, &c) && c > ownNow + kRejoinMs &&
                           std::llabs(c - otherNowPos) <= (own.breakEndsCache ? kFirstTagSkewMs : kRejoinMs);
    // The other track fresh from a break stands on that break's guess for
    // the stamps that broke (junk re-based onto where its truth stands): a
    // track that never broke, running on within its bound, keeps its own.
    int64_t within = 0;
    const bool ownWithin = !own.hasPrevious && other.hasPrevious && follows(own.offset, cap, &within);
    // Nor does junk running on at once from the stall's first late tag that
    // the truth broke from: the other track's offset is where it lay.
    const bool leftAtOnce =
        leftRunsOn && own.leftStall && own.previous == other.offset && arrivalMs - own.arrival < kAtOnceMs;
    // Copies of one tag sent at once stand still while the truth beside
    // them falls silent: the track's own bound reaches them by arrival
    // alone. The copy right after one dropped, still above the track's
    // last true tag by more than a reordered picture, is that copy again;
    // the true tag so stamped steps on from the truth's last, at its pace.
    if (keeps && copyAgain && own.copyDropped >= 0 && arrivalMs - own.copyDropped < kAtOnceMs &&
        onOwn > own.pos + kReorderMs) {
      own.copyDropped = arrivalMs;
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    }
    if (!keeps && other.started && other.offset != own.offset && !ownWithin && !leftAtOnce &&
        (rejoins(other.offset, &c) || afterCopies(other.offset, &c) || pauseSays) &&
        !AbovePace(own, c - arrivalPos)) {
      own.offset = other.offset;
      own.hasPrevious = false;
      own.breakUndone = own.breakKnown;
      if (fresh && c > ownNow + kRejoinMs) {
        // Fresh from a break, on as far as the other track's catch-up ran:
        // the trail the break left was the lie's, none to return to.
        own.settled = true;
        own.aheadSince = -1;
        own.trail = {own.offset, c, arrivalMs, own.ref, c - arrivalPos, otherLead, 0};
      } else if (c > own.pos) {
        Follow(own, other, c, arrivalMs, arrivalPos, otherLead);
      }
    } else if (own.hasPrevious && !leftRunsOn &&
               ((!breakCopy && follows(own.previous, previousUpTo, &c) &&
                 !AboveOtherPace(own, own.previous, c - arrivalPos) && !belowAtOnce(c)) ||
                afterCopies(own.previous, &c) || ((breaks || leaps || pausedPast) && fromBreak(&c, breaks)))) {
      // The truth may land up to a reordered picture behind where the lie
      // took the track: it goes back there, so that what the lie queued
      // goes. Far behind, the trails left since the break are the lie's.
      while (c < own.pos - kReorderMs && own.markCount > 0 &&
             own.marks[own.markCount - 1].arrival >= own.breakArrival) {
        --own.markCount;
      }
      own.offset = own.previous;
      own.hasPrevious = false;
      own.breakUndone = own.breakKnown;
      if (c > ownNow + kRejoinMs) {
        // Caught up past where the break left the track: the trail there
        // was the lie's, none to return to.
        own.settled = true;
        own.aheadSince = -1;
        own.trail = {own.offset, c, arrivalMs, own.ref, c - arrivalPos, otherLead, 0};
      } else if (c > own.pos) {
        Follow(own, other, c, arrivalMs, arrivalPos, otherLead);
      } else if (c < own.pos) {
        returned(c);
      }
    } else if (!lieAgain && !(own.leftKnown && raw == own.leftRaw) && !breakCopy && !copyAgain &&
               ((!keeps && breaks && !backJustNow && Paced(own, other, raw, arrivalPos, otherLead, &c) &&
                 !lieReference(c)) ||
                Stranded(own, other, raw, arrivalMs, arrivalPos, otherLead, &c) ||
                (!keeps &&
                 AfterStall(own, raw, arrivalMs, arrivalPos, lastArrival, breaks, otherLead, &c, &filled)) ||
                (!keeps && AfterBurst(own, raw, arrivalMs, arrivalPos, lastArrival, otherLead, &c, &filled)))) {
      // Back at the pace the track kept before a lie that its trail took
      // for its continuation, or that it kept for a while since a break.
      // A copy of the tag the track broke off from is that lie again, not
      // the truth, wherever the truth's stamps have run since.
      if (Held(own, arrivalMs, c)) {
        // Held tags go nowhere, so a copy of one held before is seen here:
        // copies of one tag, never the truth back however long held.
        if (own.heldKnown && raw == own.heldRaw) {
          own.copied = true;
          own.copyRaw = raw;
        }
        own.heldKnown = true;
        own.heldRaw = raw;
        return static_cast<uint32_t>(own.pos);
      }
      const State::Pace& p = own.pace;
      own.offset = p.offset;
      returned(c);
      // Late after a stall the junk filled: a window of tags starts anew
      // here, as after a silence, or the junk that follows takes the pace.
      if (filled) own.pace.offSince = arrivalMs;
      own.ref = p.ref;
      own.trail.lead = std::min(own.trail.lead, p.Least());
      own.markCount = std::min(own.markCount, p.markCount);
      // The trails the lie left since the pace was last kept are its own.
      while (own.markCount > 0 && own.marks[own.markCount - 1].arrival > p.arrival) --own.markCount;
      own.breakUndone = own.breakKnown;
    } else if (!keeps && copyAgain) {
      // A copy of a tag the track went on from, now behind it: the lie
      // told again.
      own.copyDropped = arrivalMs;
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    } else if (!keeps && !lieAgain && !leftRunsOn && breaks && !reference &&
               Returns(own, other, raw, arrivalMs, arrivalPos, true, &c)) {
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (own.breakUndone && raw == own.breakRaw && arrivalMs - own.breakArrival <= kAheadMs &&
               follows(own.offset, cap, &c) && c > ownNow + kRejoinMs) {
      // The lie the track came back from, told again further ahead than
      // the track would stand by now: copies stand still while arrival
      // runs on, into the bound. A true tag stamped so lands where it is.
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    } else if (follows(own.offset, cap, &c) || atBound(&c)) {
      // Back where the step left, on by no more than a tag: the truth right
      // after a lie of one tag undid the step already, and climbs on from
      // there. A tag that steps on from its last by half a reordered
      // picture, or takes the track further once that climb stopped (a tag
      // landed further below the last than a tag and a delivery's spread),
      // is the lie running on.
      State::Step& st = own.step;
      if (st.crossed && c < own.lastAt - kBelowPaceMs) st.climbEnded = true;
      if (st.crossed && (c - own.lastAt > arrivalMs - lastArrival + kPaceMs || (st.climbEnded && c > own.pos))) {
        st.crossed = false;
      }
      if (own.step.known && own.step.offset == own.offset && own.step.raw == own.lastRaw &&
          own.step.arrival == lastArrival && c < own.pos && c >= own.step.from - kReorderMs &&
          c <= own.step.from + (arrivalMs - lastArrival) + kBelowPaceMs) {
        own.step.crossed = true;
      }
      // A step ahead takes the track well beyond its furthest tag too: the
      // next after a tag behind it (a lie stamped behind among a stall's
      // late tags, passing for a reordered picture) runs on from there.
      const bool stepped = c > own.pos + kPaceMs && gap >= kReorderMs;
      if (stepped) own.lastStep = gap;
      // A step ahead of the pace, not back to it from a lie behind. Told on
      // time, the least lie lifts the lead by less than its size; among a
      // stall's late tags, which come at once, by all of it.
      // A lie's first tag, reordered behind the reference that just rose
      // onto the pace, lifts it by less again.
      const int64_t rose = own.lastAt - own.prevAt - (own.arrival - own.prevArrival);
      const bool afterReference = !BelowPace(own) && own.reorderMs > 0 && own.lastAt == own.pos &&
                                  own.lastKept && rose >= own.reorderMs / 2 && own.pace.known &&
                                  own.pace.offset == own.offset && own.lastLead <= own.pace.Least() + kPaceMs;
      const int64_t least = BelowPace(own)    ? kReorderMs
                            : afterReference ? std::max(kPaceMs, kLeastStepMs - 2 * own.reorderMs)
                                             : kLeastStepMs;
      const bool steppedOnTime = c > own.pos + kPaceMs && gap >= least;
      const int64_t silence = arrivalMs - lastArrival;
      const bool afterStall = lateRun && !grewLater && silence > kPaceWindowMs / 4;
      // Back on the lead a stall found the track on, a tag is the stall's
      // end however near the pace (its late tags may have lowered the
      // least); so is a tag apart from the late tags, on time again, no
      // higher than that lead: the pause came while the server held them.
      // Nor higher than the pace, and only where the pace still stands on
      // that lead: junk ahead in a burst may come as soon after the late
      // tags, and lands anywhere between a pace they lowered and the lead.
      const int64_t lead = c - arrivalPos;
      const bool stalled = lateRun && !grewLater && fromLead;
      const bool endsBack =
          stalled && ((afterStall && std::llabs(lead - stallFrom) <= kPaceMs) ||
                      (silence >= kAtOnceMs && silence <= kPaceWindowMs / 4 && own.lastGap < kAtOnceMs &&
                       lead <= stallFrom + kPaceMs && own.pace.known && lead <= own.pace.Least() + kPaceMs &&
                       own.pace.Least() >= stallFrom - kPaceMs));
      const bool stallEnds = (afterStall && lead <= stallFrom + kPaceMs) || endsBack;
      if (steppedOnTime && (!own.pace.known || lead >= own.pace.Least() + least || endsBack)) {
        // Inside the track's cache at join, sent at once (a pause in it;
        // not in a stall's catch-up the track began in), or its first tag
        // after it, after a silence (the cache ended on a pause), or with
        // the other track's stamps and lead moved on as far meanwhile (its
        // own pause moves only its stamps): no lie told
        // on time took it. Nor did one the first tag after a stall's late
        // tags and a silence took, back to the lead the stall found the
        // track on: higher, it may be a lie, and waits as after a cache.
        const bool honest =
            (own.atJoin && ((silence < kAtOnceMs && own.joinCache) || silence > kPaceWindowMs / 4)) || stallEnds ||
            (other.started && own.otherKnown &&
             static_cast<int32_t>(raw - own.lastRaw) - (other.pos - own.otherPos) < least &&
             gap - (otherLead - own.otherLeadAt) < least);
        KeepStepBefore(own);
        own.step = {true, own.offset, gap, own.pos, otherLead, OffsetOf(other), arrivalMs, honest, false, 0, raw, 1,
                    (own.bunched || afterStall) && !honest, c - arrivalPos};
        own.step.bunchedOnly = !own.atJoin && own.bunched && !afterStall && !honest;
        own.step.fromRaw = own.posRaw;
        own.step.at = c;
        own.step.atOnce = silence < kAtOnceMs;
        own.step.afterSilence = silence > kPaceWindowMs / 4;
        own.step.silence = silence;
        own.step.stallEnds = stallEnds;
        own.step.leadBefore = own.pace.known && own.pace.offset == own.offset ? own.pace.Least() : own.lastLead;
        own.step.spread = Spread(own, silence);
        own.step.paceKept = own.pace.known && own.pace.offset == own.offset && own.pace.keptMs >= kPaceWindowMs / 2;
      } else if (stepped && BelowPace(own)) {
        // The same step among a stall's late tags caught up: a lie told
        // on time there, or the track's pause that the catch-up brought at
        // once. Only the lie lifts the track's pace by it.
        const bool otherPaced = other.pace.known && other.pace.offset == other.offset;
        KeepStepBefore(own);
        own.step = {true, own.offset, gap, own.pos, otherPaced ? other.pace.Least() : otherLead, OffsetOf(other),
                    arrivalMs, false, true, own.pace.Least(), raw, 1, false, c - arrivalPos};
        own.step.fromRaw = own.posRaw;
        own.step.at = c;
        own.step.atOnce = arrivalMs - lastArrival < kAtOnceMs;
        own.step.again = runsOnLie;
        own.step.againFrom = own.lastRaw;
        own.step.filled = other.started && own.otherKnown &&
                          static_cast<int32_t>(raw - own.lastRaw) - (other.pos - own.otherPos) < kPaceMs;
        own.step.fromRun = own.lastGap <= kPaceWindowMs / 4;
        own.step.spreadOut = own.lastGap >= kAtOnceMs && arrivalMs - lastArrival >= kAtOnceMs &&
                             lastArrival - own.hushEnded > kPaceWindowMs / 4 &&
                             static_cast<int32_t>(own.lastRaw - own.prevRaw) > 0;
      }
      // Stamps from behind that run on past the step that took the track
      // off its trail (a lie within a reordered picture of the truth, in a
      // catch-up's burst): the truth crossed it, so the track climbs.
      const int64_t lastAt = Unwrap(own.lastRaw + own.offset, own.pos);
      if (c > own.pos && own.aheadSince >= 0 && !own.climbed && lastAt < own.pos && c - lastAt <= kPaceMs) {
        own.climbed = true;
      }
      if (c > own.pos) Follow(own, other, c, arrivalMs, arrivalPos, otherLead);
    } else if (StepCopy(own, raw, anchorPos_ - anchorArrival_)) {
      // Stamped as the tag of the track's last step ahead, landing where it
      // did, now far behind: a copy of that lie, which the truth ran past.
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    } else if (!lieAgain && !leftRunsOn && breaks && !reference &&
               Returns(own, other, raw, arrivalMs, arrivalPos, false, &c, &held)) {
      if (held) {
        // Held, it still says where the track stood before junk ahead
        // that began in the same millisecond after a pause.
        if (arrivalMs - lastArrival < kAtOnceMs && own.runHead == own.silenceEnded && own.anchor.known &&
            !own.anchor.back && own.anchor.arrival == own.runHead && own.anchor.at == own.pos &&
            lastArrival == own.runHead && c < own.pos - kReorderMs) {
          own.anchorBefore = own.anchor;
          own.anchor = {true, own.offset, c, arrivalMs, true, true};
        }
        return static_cast<uint32_t>(own.pos);
      }
      // Back on from the tag before the step its last tag took: a lie of
      // one tag, as if stepped back from (junk taking the step again at
      // once is that lie again).
      int64_t onBefore = 0;
      if (SteppedBack(own, raw, arrivalMs, lastArrival, &onBefore) && onBefore == c) {
        own.stepLie = {true, own.lastRaw, own.lastAt, lastArrival, true};
      }
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (own.breakUndone && raw == own.breakRaw && arrivalMs - own.breakArrival <= kAheadMs) {
      // The lie the track came back from, told again (copies of one tag):
      // queued, a burst of them would hold the true pictures back.
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    } else if (!lieAgain && AfterStepCopies(own, raw, stepCopies, arrivalPos, &c)) {
      // Back from copies of one tag stepped ahead on time, to where the
      // true tags they stood in for have run.
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (own.step.known && own.step.offset == own.offset && raw == own.step.fromRaw &&
               own.step.from < own.pos - kReorderMs && Unwrap(raw + own.offset, own.pos) == own.step.from) {
      // Stamped as the tag the track's last step left from, landing on it:
      // a copy of that tag (the truth after a lie ahead runs on from it).
      if (repeated != nullptr) *repeated = true;
      return static_cast<uint32_t>(own.pos);
    } else if (!lieAgain && Undoes(own, other, raw, arrivalMs, gap, otherLead, &c, &undoHeld)) {
      if (undoHeld) return static_cast<uint32_t>(own.pos);
      // Back by the step the track took ahead, however its lead moved
      // while it was held there.
      own.stepLie = {true, own.lastRaw, own.lastAt, lastArrival};
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (!keeps && !lieAgain && SteppedBack(own, raw, arrivalMs, lastArrival, &c)) {
      // Back on the stamps of the tag before the step the track's last
      // tag took: that tag was the lie. Unless that earlier tag came after
      // a silence, where no pace could tell it: a lie stamped behind as the
      // first tag after a pause, then the truth, then the lie again, which
      // the next true tag leaves.
      // Not where that tag was a stall's first late tag, on from the one
      // before the silence by about a tag, the other track silent from the
      // same time (a stall of both), and the three came at once: junk
      // ahead in a burst stepped off it, the truth coming between its tags.
      // A lie stamped behind lands there only by a pause's size, and the
      // other track keeps coming through a pause of this one, or fell
      // silent at another time.
      const int64_t quiet = kPaceWindowMs / 4;
      const bool bothStalled =
          (std::llabs(other.arrival - own.silenceSince) <= quiet && arrivalMs - other.arrival > quiet) ||
          (other.silenceEnded >= own.silenceEnded - quiet &&
           std::llabs(other.silenceSince - own.silenceSince) <= quiet);
      const bool stallsFirst = lateRun && own.stallOn && bothStalled && own.lastGap < kAtOnceMs &&
                               arrivalMs - lastArrival < kAtOnceMs;
      if (own.prevGap > kPaceWindowMs / 4 && !stallsFirst && Holds(own, arrivalMs, c)) {
        return static_cast<uint32_t>(own.pos);
      }
      own.stepLie = {true, own.lastRaw, own.lastAt, lastArrival, true};
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (!keeps && !lieAgain && breaks && !(own.behindKnown && raw == own.behindRaw) &&
               FromBurst(own, raw, arrivalMs, arrivalPos, stallEnded_, &c, &burstOffset)) {
      // Back from junk in a burst that ran the track on; a stamp the
      // track last took behind its furthest, told again, is a copy.
      own.offset = burstOffset;
      own.hasPrevious = false;
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (!keeps && !lieAgain && breaks && AmongJunk(own, other, raw, arrivalMs, cap, &c)) {
      // The truth among junk that ran the track on: back to where it runs.
      own.offset = own.before.offset;
      returned(c);
      own.breakUndone = own.breakKnown;
    } else if (!keeps && !own.hasPrevious && OnOwnRun(own, raw, arrivalMs) &&
               Unwrap(raw + own.offset, own.pos) < own.pos - kReorderMs) {
      // Back on the run a leap of a reordered picture or more left, by a
      // tag: the truth's own stamps, the leap junk beside it.
      c = Unwrap(raw + own.offset, own.pos);
      returned(c);
      own.under = {true, own.offset, raw, own.under.topRaw, arrivalMs};
      own.ownRunAt = arrivalMs;
    } else {
      // Nothing agrees: on at the arrival time since the track's last
      // stamp, within the bound ahead of arrival.
      *jumped = true;
      rebased = true;
      if (!own.before.known) {
        // Tags are late, never early: the lead of the track's last tag, or
        // of its pace where that tag came late (a stall caught up), or of
        // the last tag that kept the pace, where the last was junk from
        // just ahead that the trail took and the pace's least a stall's.
        const bool paced = own.pace.known && own.pace.offset == own.offset && !own.pace.Climbed();
        own.before = {true, own.offset, OffsetOf(other), own.lastLead, paced ? own.pace.Least() : own.lastLead,
                      other.pace.known ? other.pace.Least() : otherLead, own.pos, -1, 0, 0, -1,
                      paced && other.pace.known,
                      paced ? own.pace.pos - (anchorPos_ + (own.pace.arrival - anchorArrival_)) : own.lastLead,
                      arrivalMs,
                      CatchingUp(own) && !(own.step.known && own.step.offset == own.offset &&
                                           own.step.arrival > own.pace.anchored)};
      }
      own.before.keptSince = -1;
      own.leftKnown = Unwrap(own.lastRaw + own.offset, own.pos) == own.pos;
      own.leftRaw = own.lastRaw;
      RememberHere(own, other, arrivalMs, arrivalPos, otherLead);
      own.settled = false;
      c = std::max(own.pos, std::min(ownNow, cap));
      own.breakCaughtUp = CatchingUp(own) ? own.pace.Least() : INT64_MIN / 2;
      // A pace no tags kept apart (a cache's or a stall's burst) says
      // nothing of how far the catch-up had to go: the lead the stall
      // found the track on does.
      const bool unpaced = !own.pace.known || own.pace.offset != own.offset || own.pace.keptMs < kLaterPaceMs;
      if (lateRun && unpaced && own.lastGap < kAtOnceMs && own.lastLead < stallFrom - kPaceMs) {
        own.breakCaughtUp = std::max(own.breakCaughtUp, stallFrom);
      }
      own.breakInStall = own.stallRun == own.silenceEnded;
      // At once among a stall's late tags that took the track where it
      // stands (or the track's first tags), the first on by about a tag
      // from the one before the silence, none since stepping on as far as
      // a lie ahead, and none since the top further below it than a
      // picture reordered: the truth's own climb, no lie took it there
      // (the truth late behind a lie ahead, which ran on across the stall,
      // comes below the top, held).
      own.breakCutsLate = lateRun && (own.stallOn || own.silenceEnded == own.firstArrival) &&
                          arrivalMs - lastArrival < kAtOnceMs &&
                          own.posArrival >= own.silenceEnded && !own.deepBefore && own.runStep < kLeastStepMs;
      own.breakBeyond = arrivalMs - lastArrival > kPaceWindowMs / 4 && Unwrap(raw + own.offset, own.pos) > cap;
      own.previous = own.offset;
      own.hasPrevious = true;
      own.offset = static_cast<uint32_t>(c) - raw;
      own.breakKnown = true;
      own.breakUndone = false;
      own.breakRaw = raw;
      own.breakArrival = arrivalMs;
      own.breakBehind = Unwrap(raw + own.previous, own.pos) < own.pos - kReorderMs;
      own.breakEndsCache = own.atJoin && own.joinCache && arrivalMs - lastArrival > kPaceWindowMs / 4;
      own.breakFrom = own.pos;
      own.breakOtherPos = other.pos;
      own.breakAhead = c - own.pos;
      own.breakCopies = 1;
      own.breakSilent = 0;
      own.breakBackBy = own.lastStep > 0 && std::llabs(gap + own.lastStep) <= kPaceMs;
      // Broken from a track's first tag after a silence, back onto the run
      // of the tag before it: the silence hid that tag's step.
      const int64_t onPrev = static_cast<int32_t>(raw - own.prevRaw);
      own.leftStepped = own.lastGap > kPaceWindowMs / 4 && onPrev > 0 &&
                        onPrev <= arrivalMs - own.prevArrival + MeanStep(own) + own.reorderMs &&
                        static_cast<int32_t>(own.lastRaw - raw) > kReorderMs;
      own.leftStall = own.leftStepped && onPrev <= MeanStep(own) + kPaceMs + own.reorderMs;
      own.lastStep = 0;
      own.aheadSince = -1;
      own.step.known = false;
      own.stepBefore.known = false;
      own.trail = {own.offset, c, arrivalMs, own.ref, c - arrivalPos, otherLead, 0};
    }
    if (!rebased && LaterUndo(own, other, raw, arrivalMs, arrivalPos, otherLead, stallEnded_, &c)) {
      if (c < own.pos) {
        returned(c);
      } else {
        *jumped = true;
        own.hasPrevious = false;
      }
      own.pace.known = false;
      own.breakUndone = own.breakKnown;
    }
    // A picture reordered behind the track, or a tag stamped as the last,
    // leaves its lead as it was.
    if (c > own.pos) own.ref = std::min(own.ref, c - arrivalPos);
    own.topKnown = !*jumped && c > own.pos;
    own.topRaw = own.posRaw;
    own.topAt = own.pos;
    own.topArrival = own.posArrival;
    if (c > own.pos) own.topFromRaw = lastRawBefore;
    if (c > own.pos && !*jumped && own.under.known && RunsOnByATag(own, own.under.raw, raw)) {
      // The run kept behind took the track on itself: no leap stands
      // ahead of it any more.
      own.under.known = false;
      own.runLeap.known = false;
    }
    if (c > own.pos && !*jumped && own.lastKept && own.lastKeptOffset == own.offset && own.posRaw == lastRawBefore &&
        static_cast<int32_t>(raw - lastRawBefore) > kReorderMs) {
      own.runLeap = {true, own.offset, lastRawBefore, arrivalMs};
    }
    if (c > own.pos) own.posRaw = raw;
    if (c > own.pos) own.posArrival = arrivalMs;
    const bool apart = arrivalMs - lastArrival >= kAtOnceMs;
    if (apart) own.runHead = arrivalMs;
    // The truth after a pause may come in the same millisecond as junk
    // ahead that took the track on: the tag right after that head of the
    // run, at once and back from it, is where the track stood before the
    // burst.
    const bool underHead = !apart && !rebased && !*jumped && c < own.pos && own.runHead == own.silenceEnded &&
                           own.anchor.known && !own.anchor.back && own.anchor.arrival == own.runHead &&
                           own.anchor.at == own.pos && lastArrival == own.runHead;
    if (wentBack || underHead || (apart && c > own.pos && !rebased)) {
      own.anchorBefore = own.anchor;
      own.anchor = {true, own.offset, c, arrivalMs, wentBack || underHead, underHead};
    }
    const bool kept = !*jumped && c > own.pos;
    if (kept && own.step.known) ++own.step.kept;
    if (own.step.known) ++own.step.tags;
    if (kept && own.step.known && own.step.caught && own.step.offset == own.offset &&
        c - arrivalPos > own.step.paceLeast + kReorderMs) {
      own.step.lifted = true;
    }
    // The track's step between tags, from its stamps while it keeps its
    // continuation (a reordered picture's steps cancel out over a run).
    const int64_t tagStep = static_cast<int32_t>(raw - own.lastRaw);
    if (!*jumped && !own.hasPrevious && tagStep != 0 && std::llabs(tagStep) <= kReorderMs) {
      own.stepSum += tagStep;
      if (++own.stepTags == 1024) {
        own.stepSum /= 2;
        own.stepTags /= 2;
      }
    }
    if (!*jumped && !cameBack && !own.hasPrevious && raw != own.lastRaw && c < own.pos) {
      // On by a tag from the stamp the furthest stepped on from, or from
      // the last tag kept so behind it.
      const int64_t tagOn = MeanStep(own) + kAtOnceMs;
      const int64_t fromTop = static_cast<int32_t>(raw - own.topFromRaw);
      const int64_t fromUnder = static_cast<int32_t>(raw - own.under.raw);
      const bool underRun = own.under.known && own.under.offset == own.offset && own.under.topRaw == own.posRaw &&
                            fromUnder > 0 && fromUnder <= tagOn;
      if ((own.pos - c > own.reorderMs && static_cast<int32_t>(own.posRaw - own.topFromRaw) > kReorderMs &&
           fromTop > 0 && fromTop <= tagOn) ||
          underRun) {
        own.under = {true, own.offset, raw, own.posRaw, arrivalMs};
      }
      own.reorderMs = std::max(own.reorderMs, own.pos - c);
      own.behindKnown = true;
      own.behindRaw = raw;
    }
    const bool behind = c < own.pos;
    if (kept && c - own.pos > kReorderMs && arrivalMs - lastArrival >= c - own.pos - kPaceMs) {
      own.leap = {true, own.pos, c, arrivalMs};
    }
    own.pos = std::max(own.pos, c);
    if (own.silenceEnded == arrivalMs && arrivalMs - lastArrival > kPaceWindowMs / 4) own.silenceAt = own.pos;
    own.arrival = arrivalMs;
    if (!rebased) {
      KeepPace(own, c, arrivalMs, lastArrival, arrivalPos, otherLead, OffsetOf(other), raw == own.lastRaw);
    }
    own.prevKnown = own.lastKept;
    own.lastKept = kept;
    own.lastKeptOffset = own.offset;
    own.lastReturned = cameBack;
    if (cameBack) own.back = {true, own.offset, c, arrivalMs};
    if (!rebased && own.pace.known && own.offset == own.pace.offset) {
      own.onPace = {true, own.offset, c, arrivalMs, otherLead};
    }
    own.prevRaw = own.lastRaw;
    own.prevArrival = lastArrival;
    own.prevGap = own.lastGap;
    own.lastGap = arrivalMs - lastArrival;
    if (own.lastGap >= kPaceMs) own.hushEnded = arrivalMs;
    own.prevAt = own.lastAt;
    own.lastAt = c;
    own.lastLead = c - arrivalPos;
    // A tag behind the track's furthest says nothing of where a climb
    // stands.
    if (!behind || *jumped) own.climbLead = own.lastLead;
    if (raw == own.lastRaw) {
      own.copied = true;
      own.copyRaw = raw;
    }
    own.lastRaw = raw;
    // A burst sent at once may reach us bunched, a jitter apart, each tag
    // on by about its step and ahead of the arrival time, or a picture
    // reordered behind the last. Junk in a burst leaps further.
    // Its first tag may come alone, up to half a reordered picture before
    // the burst that follows at once (a catch-up the track began in, the
    // first tag a jitter ahead of it).
    const bool alone = own.seen == 0 && lastArrival == own.beganAt && arrivalMs - lastArrival <= kPaceMs;
    const bool wasBunched = own.bunched || (own.bunchedAlone && arrivalMs - lastArrival < kAtOnceMs);
    own.bunchedAlone = alone && own.bunched;
    own.bunched = wasBunched && (arrivalMs - lastArrival < kAtOnceMs ||
                                  (arrivalMs - lastArrival < 2 * kAtOnceMs && gap >= kAtOnceMs &&
                                   static_cast<int32_t>(raw - lastRawBefore) <= kPaceMs) ||
                                  (arrivalMs - lastArrival < 2 * kAtOnceMs &&
                                   static_cast<int32_t>(raw - lastRawBefore) < 0 &&
                                   static_cast<int32_t>(raw - lastRawBefore) >= -kReorderMs));
    own.atJoin = own.atJoin && arrivalMs - lastArrival < kAtOnceMs;
    ++own.seen;
    own.otherKnown = other.started;
    own.otherPos = other.pos;
    own.otherLeadAt = otherLead;
    own.hold.known = false;
    if (own.aheadSince >= 0) ++own.aheadTags;
    if (own.breakUndone && !undoneBefore) own.lie = {fresh, lastRawBefore, lastArrival};
    if (rebased) {
      own.breakRunAtOnce = true;
      own.breakRunTags = 0;
    } else if (own.hasPrevious) {
      own.breakRunAtOnce = own.breakRunAtOnce && arrivalMs - lastArrival < kAtOnceMs;
      ++own.breakRunTags;
    }
    return static_cast<uint32_t>(c);
  }

  // The stamp a tag of `track` off the clock (a sequence header) is handed
  // on with: where its track stands, or the other track before it began;
  // its own before the stream began.
  uint32_t OffClock(Track track, uint32_t raw) const {
    if (passThrough_) return raw;
    if (tracks_[track].started) return static_cast<uint32_t>(tracks_[track].pos);
    if (tracks_[1 - track].started) return static_cast<uint32_t>(tracks_[1 - track].pos);
    return raw;
  }
  bool begun() const { return begun_; }

  // Another connection's stream.
  void Reset() {
    const bool passThrough = passThrough_;
    *this = StreamClock();
    passThrough_ = passThrough;
  }

  // For tests that compare with the same buffers fed the stamps as they
  // came: every stamp is handed on unchanged and nothing is a
  // discontinuity, on every connection from now on. Set before the puller
  // starts.
  void SetPassThroughForTesting(bool on) { passThrough_ = on; }

 private:
  struct State {
    bool started = false;
    uint32_t offset = 0;  // mapped - raw, modulo 2^32
    uint32_t previous = 0;  // the offset before the last break
    bool hasPrevious = false;
    int64_t pos = 0;      // the furthest stamp mapped
    int64_t arrival = 0;  // of the last tag
    int64_t ref = 0;      // the least the track was ahead of arrival
    bool held = false;    // its first tag held at the bound
    // Its first tag lay beyond the bound, and arrived then.
    bool firstBeyond = false;
    int64_t firstArrival = 0;
    bool firstStill = false;  // every tag since the first carried its stamp
    // Its first tag's stamp as mapped, and its offset.
    int64_t firstPos = 0;
    uint32_t firstOffset = 0;
    // While its first tags came at once: the tag among them that went back
    // below the first (its stamp and arrival), the last tag since on the
    // first tags' stamps, all at once, the furthest of them, and how many.
    struct FirstRun {
      bool known = false, broke = false;
      uint32_t raw = 0;
      int64_t arrival = 0, lastOnFirst = 0, top = 0;
      int onFirst = 0;
      int apart = 0;  // tags since on the tag's stamps, come apart
      int64_t last = 0;  // the arrival of the track's last tag, dropped or not
      bool alone = false;  // the first tag stood alone on its stamps
      int64_t apartSince = -1;  // the arrival of the first tag come apart
      bool ahead = false;  // that tag went ahead of the first instead
      int onAhead = 0;     // tags since on that tag's run
      bool holding = false;  // the last tag on the first tags' run held
      int64_t lastApart = 0;  // the arrival of the last tag on that tag's run
      bool copiesSince = false;  // every tag since it a copy of the first
    };
    FirstRun firstRun;
    // Where the track's continuation stands, kept while its tags keep to
    // it: their least lead over arrival since. A track that runs further
    // ahead of that than kRejoinMs has stepped off it (a lie, or a cache's
    // pause); ahead for kRejoinMs, that is its continuation.
    struct Mark {
      uint32_t offset;
      int64_t pos, arrival, ref, lead;
      int64_t otherLead;  // the other track's lead then
      // The other track's offset then, UINT64_MAX before it began.
      uint64_t otherOffset;
      // Left by a tag come at once that climbed from the furthest (or by
      // a step at once further on from such a climb, on its offset), while
      // the track was ahead since `aheadSince`; `first` where the climb
      // itself left it.
      bool climbedFrom = false, first = false;
      int64_t aheadSince = -1;
    };
    Mark trail = {};
    int64_t aheadSince = -1;
    int64_t aheadTags = 0;  // the tags it took since, that one too
    bool climbed = false;  // off the trail by a climb (a stall's late tags), not a step
    // Off it by a tag come at once that climbed from the furthest (a burst).
    bool aheadClimbed = false;
    // Off it by a step whose tag came at once (a pause a catch-up brought).
    bool aheadAtOnce = false;
    int64_t lastLead = 0;     // of the last tag
    int64_t climbLead = 0;    // and as the track's first, too
    int64_t lastAt = 0;       // its stamp as mapped
    // The tag before the last, where it took the track further on its
    // continuation: its stamp as it came and as mapped, and its arrival.
    bool lastKept = false, prevKnown = false;
    bool lastReturned = false;  // the last tag went back to where it stood
    // The last tag that went back so: where the truth's own run stood
    // while junk among it took the track off it tag by tag.
    struct Back {
      bool known = false;
      uint32_t offset = 0;
      int64_t at = 0, arrival = 0;
    } back;
    // The last tag the track took on its pace's offset: where the truth
    // stood before a burst of junk took the track off it.
    struct OnPace {
      bool known = false;
      uint32_t offset = 0;
      int64_t at = 0, arrival = 0, otherLead = 0;
    } onPace;
    uint32_t prevRaw = 0;
    int64_t prevAt = 0, prevArrival = 0;
    // Where the last tag took the track further: the furthest tag before
    // it (a picture reordered behind may have come between).
    bool topKnown = false;
    uint32_t topRaw = 0;
    int64_t topAt = 0, topArrival = 0;
    // The silence before the last tag, and before the one before it.
    int64_t lastGap = 0, prevGap = 0;
    uint32_t lastRaw = 0;
    // Every tag since the track's first came at once (its cache at join).
    bool atJoin = false;
    // ... or bunched a jitter apart, each on by about its step.
    bool bunched = false;
    // Its second tag came apart from the first by up to half a reordered
    // picture: bunched again where the third comes at once with it.
    bool bunchedAlone = false;
    int64_t beganAt = -1;  // its first tag's arrival, and tags since
    int64_t seen = 0;
    // Its first tag came as the stream began: a cache at join, not a
    // stall's catch-up as the track began.
    bool joinCache = false;
    int64_t silenceEnded = -1;  // the first tag after a silence, or the track's first
    int64_t hushEnded = -1;  // the first tag after a gap of kPaceMs, or the first
    int64_t stallRun = -1;     // that tag, where the tags it began came late (a stall's)
    bool stallHeld = false;    // the tags it began came at once
    // Its first tag ran on from the one before the silence by about a
    // tag: the truth a stall held, as it was sent.
    bool stallOn = false;
    int64_t silenceSince = 0;  // the arrival of the last tag before it
    int64_t silenceFrom = 0;   // the lead the track had before that silence
    int64_t silenceAt = 0;     // where the track stood on the tag that ended it
    // Where the other track stood when the last tag came.
    bool otherKnown = false;
    int64_t otherPos = 0, otherLeadAt = 0;
    uint32_t posRaw = 0;  // of the tag that took the track furthest
    int64_t posArrival = 0;  // and its arrival
    // A stamp two tags in a row carried (copies of one tag).
    bool copied = false;
    uint32_t copyRaw = 0;
    int64_t copyDropped = -1;  // the arrival of the last such copy dropped
    // The stamp of the last tag held on the pace.
    bool heldKnown = false;
    uint32_t heldRaw = 0;
    // A tag followed the trail since the last break.
    bool settled = false;
    Mark marks[kMarks] = {};  // trails stepped off, oldest first
    int markCount = 0;
    // The stamp of the tag of the last break, and whether the track came
    // back from it since.
    bool breakKnown = false, breakUndone = false;
    uint32_t breakRaw = 0;
    int64_t breakArrival = 0;
    bool breakBehind = false;  // its tag went back behind the track
    // Its tag was the first after the track's cache at join, a silence
    // between: the cache ended on a pause.
    bool breakEndsCache = false;
    // Where the track stood before it, and how far ahead of that it took it.
    int64_t breakFrom = 0, breakAhead = 0;
    // Taken among a stall's late tags: the pace's least lead then.
    int64_t breakCaughtUp = INT64_MIN / 2;
    // Whether the tags since the track's last silence were a stall's then.
    bool breakInStall = false;
    int64_t breakOtherPos = 0;  // where the other track stood then
    // The break (its arrival) whose tags since ran on, each from the last,
    // from one stamped behind where the track stood as it broke, on the
    // offset before it; and the furthest of them there.
    int64_t behindRunAt = INT64_MIN / 2;
    int64_t behindTop = 0;
    bool behindRun = false;  // this tag is of such a run
    // The break came at once among a stall's late tags, on their climb.
    bool breakCutsLate = false;
    // The furthest a tag since the last silence stepped on from the one
    // before it, past the arrival time between them.
    int64_t runStep = 0;
    // A tag since the track's top landed further below it than a picture
    // reordered; and so before the tag now mapped.
    bool deep = false, deepBefore = false;
    // The lie's last tag when the track came back from the break.
    struct Lie {
      bool known = false;
      uint32_t raw = 0;
      int64_t arrival = 0;
    };
    Lie lie;
    // The lie's last tag that the truth back by its step left (or the
    // lie's tag dropped since): its stamp as it came and as mapped, and
    // its arrival.
    struct StepLie {
      bool known = false;
      uint32_t raw = 0;
      int64_t at = 0, arrival = 0;
      bool copies = false;  // a lie of one tag: only its copies are it again
    };
    StepLie stepLie;
    // The track's last step ahead of the arrival time from the tag before
    // it, and whether the last break went back by it (the truth after a
    // lie ahead, not a lie's own break).
    int64_t lastStep = 0;
    bool breakBackBy = false;
    // The break's tag lay beyond the bound ahead, after a silence.
    bool breakBeyond = false;
    // How many copies of the break's tag the track took since, every tag a copy.
    int64_t breakCopies = 0;
    int64_t breakSilent = 0;  // the silences among them
    // How many tags the track took since the break, and whether each came
    // at once after the one before.
    bool breakRunAtOnce = false;
    int breakRunTags = 0;
    // The stamps the track moved on by over its last tags, and how many.
    int64_t stepSum = 0, stepTags = 0;
    // How far its pictures went back behind its furthest, reordered, and
    // the stamp of the last that did.
    int64_t reorderMs = 0;
    bool behindKnown = false;
    uint32_t behindRaw = 0;
    // The stamp the track's furthest tag stepped on from, and the offset
    // of its last tag that took it further.
    uint32_t topFromRaw = 0;
    uint32_t lastKeptOffset = 0;
    // The last step of a furthest tag further than a reordered picture
    // from the one before, itself the furthest: the stamp it left.
    struct RunLeap {
      bool known = false;
      uint32_t offset = 0, fromRaw = 0;
      int64_t arrival = 0;
    } runLeap;
    // The last tag kept behind such a leap's tag, on by a tag from where it
    // left (or from the last such tag), and the leap's stamp.
    struct Under {
      bool known = false;
      uint32_t offset = 0, raw = 0, topRaw = 0;
      int64_t arrival = 0;
    } under;
    // When a tag last went back onto that run.
    int64_t ownRunAt = INT64_MIN / 2;
    // The stamp of the track's furthest tag when it last broke off, where
    // that was its last tag.
    bool leftKnown = false;
    uint32_t leftRaw = 0;
    // That tag came after a silence, and the break ran on from the tag
    // before it, which it stood ahead of by more than a reordered picture:
    // the break kept the track's run, and that tag stepped off it.
    bool leftStepped = false;
    // That break's tag ran on from the tag before the silence by a tag: a
    // stall's late tags, which the first late tag stepped off.
    bool leftStall = false;
    // Where the track last kept pace with arrival: a lie that starts
    // within a second of the truth, or runs on faster than real time, is
    // taken as the track's continuation and moves its trail, never this.
    struct Pace {
      bool known = false;
      uint32_t offset = 0;
      int64_t pos = 0, arrival = 0, ref = 0, otherLead = 0;
      // The least lead of this half window and of the one before.
      int64_t least = 0, earlier = 0, since = 0;
      bool earlierKnown = false;
      int64_t anchored = 0;  // the arrival it began at
      int64_t offSince = -1;  // the first tag since that did not keep it
      bool steppedUp = false;  // a tag since stepped from it ahead at once
      int markCount = 0;
      // How long tags kept it, counting no silence between two of them: a
      // burst keeps it for no time however far apart its bursts lie.
      int64_t keptMs = 0;
      int64_t Least() const { return earlierKnown ? std::min(least, earlier) : least; }
      bool catching = false;  // the last tag was of a stall caught up
      bool stalled = false;   // and the catch-up, below the pace, goes on
      // The least lead with a stall's late tags: where the truth back
      // after a lie may come, late as well.
      int64_t late = 0, earlierLate = 0;
      int64_t Late() const { return earlierKnown ? std::min(late, earlierLate) : late; }
      // Since when the track's tags, spread out on this offset, kept below
      // it, no higher than this, and how many: its lateness grew.
      int64_t downSince = -1, downLead = 0;
      uint32_t downOffset = 0;
      int downTags = 0;
      bool keptLast = false;  // the track's furthest tag kept it
      uint64_t otherOffset = UINT64_MAX;  // the other track's then
      // Every tag on it since it began (and that one) came at once, within
      // a reordered picture of the last, and the furthest of them's lead.
      bool climbing = false;
      int64_t climbTop = 0;
      // Begun fresh from a break, in place of one its tags kept apart.
      bool fresh = false;
      // Begun in the track's cache at join.
      bool cached = false;
      // Begun among a burst that climbed above it, no higher than a stall
      // holds a track, before any tag kept it apart: the first late tag's
      // (a stall's catch-up as the track began), and the truth stands where
      // the climb ended. Junk in a burst climbs on past that.
      bool Climbed() const {
        return keptMs < kLaterPaceMs && climbTop > Least() + kPaceAboveMs &&
               climbTop <= Least() + kCaughtUpMs + kJitterMs;
      }
    };
    Pace pace;
    // Fresh from a break, since when every tag kept the pace.
    int64_t pacedSince = -1;
    // The lead of the first of them, and how far the tags running on have
    // sunk below it since.
    int64_t pacedLead = 0, pacedSunk = 0;
    // The arrival their tags spread over since, no silence among them.
    int64_t pacedSpread = 0;
    // A track on its continuation gone back onto its pace, held where it
    // stood since then: the first tag there, the furthest since.
    struct Hold {
      bool known = false;
      int64_t since = 0, c = 0;
      int tags = 0;
      int64_t first = 0;  // the first tag's stamp
    };
    Hold hold;
    // The track's last step ahead of the arrival time on its continuation
    // (a lie sent on time, or a cache's pause), and where it stood then.
    struct Step {
      bool known = false;
      uint32_t offset = 0;
      int64_t size = 0, from = 0, otherLead = 0;
      // The other track's offset then, and when the step was taken.
      uint64_t otherOffset = 0;
      int64_t arrival = 0;
      // Taken where no lie told on time takes a track.
      bool honest = false;
      // Taken among a stall's late tags, and the pace's least lead then.
      bool caught = false;
      int64_t paceLeast = 0;
      // The step's tag, and how many copies of it the track took since,
      // every tag a copy.
      uint32_t raw = 0;
      int64_t copies = 0;
      // The track's first tag after its cache at join, after a short silence,
      // or one among the first tags of a track begun in a stall's catch-up,
      // or the first after a stall's late tags and a silence.
      bool cacheEnd = false;
      int64_t lead = 0;  // the step's tag's lead over arrival
      int64_t kept = 0;  // the tags that took the track further since, its own too
      int64_t tags = 0;  // the track's tags since, its own too
      // Taken in a catch-up, a tag on it stood further above the pace it had
      // than a reordered picture stands.
      bool lifted = false;
      uint32_t fromRaw = 0;  // the stamp of the tag it left from
      bool afterSilence = false;  // its tag came after a silence
      int64_t silence = 0;         // and how long that silence was
      // Its tag came after a stall's late tags and a silence, back on the
      // lead the stall found the track on.
      bool stallEnds = false;
      int64_t leadBefore = 0;  // the track's least lead then, its pace's
      int64_t spread = 0;  // how much later than a tag's step its tag came
      bool paceKept = false;  // its tags kept the pace apart before it
      int64_t silent = 0;  // the silences among its copies
      int seen = 1;  // tags stamped as its tag since, its own too
      // The tag right after it went back to where it left, within a
      // reordered picture: the truth back at once; and a tag since landed
      // well below the one before it.
      bool crossed = false, climbEnded = false;
      int64_t at = 0;  // where its tag took the track
      bool atOnce = false;  // its tag came at once with the one before
      // Taken among a track's first tags bunched, not at once.
      bool bunchedOnly = false;
      // Taken at once on from the lie of one tag the truth just left.
      bool again = false;
      uint32_t againFrom = 0;  // the true tag it then left
      // Taken in a catch-up, the other track's stamps ran on as far across
      // it: a pause of the track, the other's tags sent in its place.
      bool filled = false;
      // Taken in a catch-up, the tag it left ended no silence: a late tag,
      // not a pause's first.
      bool fromRun = false;
      // Taken below the pace, apart, from a tag that came apart and ran on
      // long after the track's last hush: a lateness that grew, no stall's
      // late tag (nor junk stamped behind, which goes back or stands still).
      bool spreadOut = false;
    };
    Step step;
    // The track's last pause told on time: its stamps leapt from `from` to
    // `to` as its arrival did.
    struct Leap {
      bool known = false;
      int64_t from = 0, to = 0, arrival = 0;
    };
    Leap leap;
    // The step before it on the same offset, where a lie told on time took
    // it and the later one may be a pause told among the lie.
    Step stepBefore;
    // The offset the track kept before the first break it did not come
    // back from (for kLaterUndoMs), its lead there (of its last tag, of
    // its pace, which a stall's late tags leave low, and of the last tag
    // that kept it), the other track's pace, and how long its stamps on
    // that offset have kept pace since.
    struct Before {
      bool known = false;
      uint32_t offset = 0;
      uint64_t otherOffset = 0;
      int64_t lead = 0, paceLead = 0, otherPaceLead = 0;
      int64_t top = 0, since = -1, lo = 0, hi = 0;
      int64_t keptSince = -1;
      bool paced = false;
      int64_t keptLead = 0;
      int64_t arrival = 0;  // of that break
      // The track's last tag then a stall's, late below a pace no step
      // ahead since (that the track still stands on) may have moved.
      bool caught = false;
      int64_t last = 0;  // the lead of the window's last tag
      bool allNear = false;  // each of its tags near a lead the track had
    };
    Before before;
    // The last two tags that took the track further, come apart from the
    // tag before them, or that it went back to further than a reordered
    // picture; and the arrival of its last tag come apart from the one
    // before.
    struct Anchor {
      bool known = false;
      uint32_t offset = 0;
      int64_t at = 0, arrival = 0;
      bool back = false;  // went back to
      // At once under the head of a run after a silence: a stall that run
      // seems to end is its own coming at once.
      bool under = false;
    };
    Anchor anchor, anchorBefore;
    int64_t runHead = 0;
  };
  // A tag the track took (not a break's): it keeps the pace where it
  // moves it on with a lead near the pace's. Tags late behind it (a stall
  // caught up) or ahead of it do not move it; only where none kept it for
  // a window of tags, the track on its trail, it starts anew, never on a
  // copy of the tag before (`copy`), nor at once fresh from a break.
  static void KeepPace(State& s, int64_t c, int64_t arrivalMs, int64_t lastArrival, int64_t arrivalPos,
                       int64_t otherLead, uint64_t otherOffset, bool copy) {
    State::Pace& p = s.pace;
    const int64_t lead = c - arrivalPos;
    // A tag stepped ahead of the arrival time at once (a lie told on time,
    // a cache's pause) neither keeps the pace nor starts it. One that
    // steps up from far below the pace onto it is the truth after a tag
    // stamped behind it, and keeps it.
    const bool onPace = p.known && s.offset == p.offset && s.lastLead < p.Least() - kReorderMs &&
                        std::llabs(lead - p.Least()) <= kPaceMs;
    const bool stepped = lead - s.lastLead >= kReorderMs && !onPace;
    // The late tags of a stall caught up: the first after a silence and
    // those that climb from it, ahead of real time.
    if (arrivalMs - lastArrival > kPaceWindowMs / 4) {
      p.catching = p.known && lead < p.Least();
      p.stalled = p.catching;
    } else if (lead <= s.lastLead && (arrivalMs - lastArrival >= kAtOnceMs || !p.stalled)) {
      // One lower at once while the climb is below the pace (a picture
      // reordered behind, junk among the late tags) is as late.
      p.catching = false;
    } else if (p.stalled && arrivalMs - lastArrival < kAtOnceMs && lead < p.Least() - kPaceMs) {
      // A catch-up after a silence in two bursts: the second as late.
      p.catching = true;
    }
    if (s.offset == p.offset && lead >= p.Least() - kPaceMs) p.stalled = false;
    // Come at once on from the last tag, within a reordered picture of it.
    const bool climbs = arrivalMs - lastArrival < kAtOnceMs && std::llabs(lead - s.climbLead) < kReorderMs;
    if (p.known && s.offset == p.offset && p.climbing) {
      // One burst: junk at once for seconds climbs no pace.
      if (!climbs || arrivalMs - p.anchored >= kAtOnceMs) {
        p.climbing = false;
      } else if (c >= s.pos) {
        p.climbTop = std::max(p.climbTop, lead);
      }
    }
    if (p.known && s.offset == p.offset && c > p.pos && !stepped && std::llabs(lead - p.Least()) <= kPaceMs) {
      // They keep the pace but do not lower it: a run of stalls would
      // otherwise drag it down by a tolerance each.
      const int64_t kept = p.catching ? std::max(lead, p.Least()) : lead;
      if (arrivalMs - p.since >= kPaceWindowMs / 2) {
        p.earlier = p.least;
        p.earlierLate = p.late;
        p.earlierKnown = true;
        p.least = kept;
        p.late = lead;
        p.since = arrivalMs;
      } else {
        p.least = std::min(p.least, kept);
        p.late = std::min(p.late, lead);
      }
      if (arrivalMs - p.arrival <= kPaceWindowMs / 4) p.keptMs += arrivalMs - p.arrival;
      p.pos = c;
      p.arrival = arrivalMs;
      p.ref = s.ref;
      p.otherLead = otherLead;
      p.otherOffset = otherOffset;
      p.markCount = s.markCount;
      p.offSince = -1;
      p.steppedUp = false;
      p.downSince = -1;
      p.keptLast = true;
      return;
    }
    if (!p.known) {
      // Nor fresh from a break, at once or within a window of it: junk
      // beside the truth, re-based there.
      if (stepped || (s.hasPrevious && (arrivalMs - lastArrival < kAtOnceMs ||
                                         arrivalMs - s.breakArrival <= kPaceWindowMs))) {
        return;
      }
      p = {true, s.offset, c, arrivalMs, s.ref, otherLead, lead, lead, arrivalMs, false, arrivalMs, -1, false, s.markCount};
      p.late = p.earlierLate = lead;
      p.otherOffset = otherOffset;
      p.climbing = !s.hasPrevious && climbs;
      p.climbTop = lead;
      p.cached = s.joinCache && s.atJoin;
      return;
    }
    // Late tags catch up from below; a track that steps up beyond a pace
    // it kept for a window (a lie sent on time ahead, a burst of junk)
    // keeps it until it is back. A cache at join climbs before that, and
    // a pace only bursts kept, however far apart, was never kept.
    if (lead - s.lastLead >= kPaceMs && lead > p.Least() + kPaceMs && p.arrival - p.anchored >= kPaceWindowMs &&
        p.keptMs >= kPaceWindowMs / 2) {
      p.steppedUp = true;
    }
    // A window of tags: a stall, caught up late after a silence, is none.
    if (p.offSince < 0 || (arrivalMs - lastArrival > kPaceWindowMs / 4 && lead < p.Least() - kPaceMs)) {
      p.offSince = arrivalMs;
    }
    // A lateness grown: below the pace from a silence, or once a stall's
    // late tags caught up at once, or sliding from a tag that kept it; each
    // tag since further on, below it, and no step back up.
    const bool below = lead < p.Least() - kPaceMs;
    const bool slid = std::llabs(lead - s.lastLead) <= kPaceAboveMs;
    const bool atOnce = arrivalMs - lastArrival < kAtOnceMs;
    const bool further = c >= s.pos;
    const bool fromPace = p.keptLast;
    if (further) p.keptLast = false;
    auto down = [&](int tags) {
      p.downSince = arrivalMs;
      p.downLead = lead;
      p.downOffset = s.offset;
      p.downTags = tags;
    };
    if (p.downSince >= 0 && s.offset != p.downOffset) p.downSince = -1;
    if (below && arrivalMs - lastArrival > kPaceWindowMs / 4 && s.offset == p.offset) {
      down(0);
    } else if (p.downSince >= 0 && atOnce) {
      down(0);
    } else if (further && p.downSince >= 0) {
      if (below && slid && lead <= p.downLead + kPaceAboveMs) {
        p.downLead = std::min(p.downLead, lead);
        ++p.downTags;
      } else {
        p.downSince = -1;
      }
    } else if (further && below && slid && !atOnce && fromPace && s.offset == p.offset) {
      down(1);
    }
    const bool later = p.downSince >= 0 && p.downTags >= 3 && arrivalMs - p.downSince >= kLaterPaceMs;
    // A cache at join climbs above a stall's reach from the pace its first
    // tags began, and the live tags after it keep the lead it climbed to:
    // the pace is there at once, before a stall can come within a window.
    const bool afterCache = p.cached && p.keptMs < kLaterPaceMs && s.offset == p.offset && !s.hasPrevious &&
                            !atOnce && p.climbTop > p.Least() + kCaughtUpMs + kJitterMs &&
                            std::llabs(lead - p.climbTop) <= kPaceMs;
    if (((arrivalMs - p.offSince <= kPaceWindowMs && !later) || (p.steppedUp && s.offset == p.offset) || stepped) &&
        !afterCache) {
      return;
    }
    // Copies of one tag stand still while arrival runs on: no pace. Nor
    // does a burst fresh from a break: junk re-based onto the truth's stamps.
    if (copy || (s.hasPrevious && atOnce)) return;
    const int64_t spread = later ? arrivalMs - p.downSince : 0;
    const bool keptApart = p.keptMs >= kLaterPaceMs;
    p = {true, s.offset, c, arrivalMs, s.ref, otherLead, lead, lead, arrivalMs, false, arrivalMs, -1, false, s.markCount};
    p.late = p.earlierLate = lead;
    p.otherOffset = otherOffset;
    p.climbing = !s.hasPrevious && climbs;
    p.climbTop = lead;
    p.fresh = s.hasPrevious && keptApart;
    // Its tags kept that lead as they came since.
    p.anchored -= spread;
    p.keptMs = spread;
  }
  // A tag back on `offset` where the pace the track kept there within a
  // window does not keep it: a lie that lands on an older continuation,
  // not the truth. Late tags of the truth may trail it by a reorder.
  static bool Unpaced(const State& s, uint32_t offset, int64_t arrivalMs, int64_t c, int64_t arrivalPos) {
    const State::Pace& p = s.pace;
    const int64_t lead = c - arrivalPos - p.Least();
    return p.known && p.offset == offset && arrivalMs - p.arrival <= kPaceWindowMs &&
           (lead > kPaceAboveMs || lead < -kReorderMs);
  }
  // A tag off the track's continuation (gone back further than a
  // reordered picture, or on a break's offset) that keeps the pace the
  // track last kept, while the other track kept its own (or, late or not
  // yet begun then, stands on its own pace above it now; or only grew
  // later on an offset it never broke from), or, on a break's
  // offset, stands beside the other track as the two paces stood where
  // the other's lead moved (a stall holds both tracks alike): the truth
  // after a lie. A track that never broke from its stamps, gone back in a
  // catch-up, is judged by its own pace alone: the other track, caught up
  // only in part, is no measure of it then; nor is a pace its tags kept
  // for less than half a window, which a burst (a catch-up, a cache) sets
  // without keeping pace with arrival at all.
  static bool Paced(const State& s, const State& other, uint32_t raw, int64_t arrivalPos, int64_t otherLead,
                    int64_t* c, int64_t grown = 0) {
    const State::Pace& p = s.pace;
    if (!p.known) return false;
    *c = Unwrap(raw + p.offset, p.pos);
    if (p.offset == s.offset && *c >= s.pos - kReorderMs) return false;
    const bool kept = std::llabs(otherLead - p.otherLead) <= kRejoinMs;
    // Or late, or not begun, when the pace was kept, and on its own pace now.
    const bool rose = other.pace.known && other.pace.offset == other.offset && p.otherLead < otherLead &&
                      std::llabs(otherLead - other.pace.Least()) <= kPaceMs;
    const bool otherKept = kept || rose;
    if ((!otherKept || p.keptMs < kPaceWindowMs / 2) && p.offset == s.offset) return false;
    // Begun at once fresh from a break: the break's own (junk re-based).
    if (p.offset != s.offset && p.fresh && p.keptMs < kLaterPaceMs) return false;
    if (*c < p.pos - kReorderMs || *c > arrivalPos + p.ref + kAheadMs) return false;
    // Against the other track's lead then, as late in the same burst, the
    // pace stands as it began; against its own, where its climb ended.
    auto keeps = [&](int64_t moved) {
      const int64_t lead = *c - arrivalPos - moved;
      if (moved == 0 && p.Climbed()) {
        return lead >= p.climbTop - kPaceMs - grown && lead <= p.climbTop + kPaceAboveMs;
      }
      return lead >= std::min(p.Late(), p.Least() - grown) - kPaceMs && lead <= p.Least() + kPaceAboveMs;
    };
    // The other track on its pace now says nothing of a lead both clocks
    // moved alike (a drift of both): on a break's offset the track may
    // stand beside the other as the paces stood as well. Not where the
    // break's offset keeps the track on its pace unmoved: the other track
    // grew later on its own, and a lie stamped behind by as much lands there.
    const int64_t here = Unwrap(raw + s.offset, s.pos) - arrivalPos;
    const bool pacedHere = p.offset != s.offset && here >= p.Late() - kPaceMs && here <= p.Least() + kPaceAboveMs;
    const int64_t moved = otherLead - p.otherLead;
    // Or grown later since on the offset it had then, never broken from:
    // its own lateness, which leaves this track's truth on its own pace.
    const bool later = p.keptMs >= kPaceWindowMs / 2 && otherLead < p.otherLead &&
                       p.otherOffset == OffsetOf(other) && !(other.breakKnown && other.breakArrival >= p.arrival);
    return (otherKept ? keeps(0) : !pacedHere && keeps(moved)) ||
           (rose && !kept && p.offset != s.offset && !pacedHere && keeps(moved)) || (later && keeps(0));
  }
  // A track on its continuation, near its pace and with no break lately
  // (no lie ahead took it there), that goes back onto its pace stays where
  // it stood until its tags have moved on there for kHoldMs: a lie stamped
  // behind among true tags lands on a pace the truth runs above (reordered
  // pictures, a lateness gone), and the truth's next tag then returns to
  // the continuation the track held, which ends the hold. Copies of one
  // tag never move on. The truth after a lie is taken back a moment later.
  static bool Held(State& s, int64_t arrivalMs, int64_t c) {
    if (s.hasPrevious || s.lastLead - s.pace.Least() >= kReorderMs ||
        (s.breakKnown && arrivalMs - s.breakArrival <= kPaceWindowMs)) {
      return false;
    }
    return Holds(s, arrivalMs, c);
  }
  // A track gone back to `c` stays where it stood until its tags have
  // moved on there for kHoldMs and three tags; a tag that leaves ends it.
  // Where `paced`, only tags whose stamps kept pace with arrival there
  // end it: junk in a burst runs on faster.
  static bool Holds(State& s, int64_t arrivalMs, int64_t c, bool paced = false) {
    State::Hold& h = s.hold;
    if (!h.known) {
      h = {true, arrivalMs, c, 1, c};
      return true;
    }
    if (c <= h.c) return true;
    h.c = c;
    ++h.tags;
    if (arrivalMs - h.since < kHoldMs || h.tags < 3) return true;
    if (paced && c - h.first > arrivalMs - h.since + kPaceMs) return true;
    h.known = false;
    return false;
  }
  // An offset that puts a tag more than kRejoinMs above the pace the track
  // kept on another: a lie ahead's (junk re-based at the bound, tag by tag).
  static bool AboveOtherPace(const State& s, uint32_t offset, int64_t lead) {
    const State::Pace& p = s.pace;
    return p.known && p.offset != offset && p.keptMs >= kPaceWindowMs / 2 && lead > p.Least() + kRejoinMs;
  }
  // A tag that lands more than kRejoinMs above the pace the track kept,
  // on whatever offset: junk ahead, its stamps crossing the other track's.
  static bool AbovePace(const State& s, int64_t lead) {
    const State::Pace& p = s.pace;
    return p.known && p.keptMs >= kPaceWindowMs / 2 && lead > p.Least() + kRejoinMs;
  }
  // A track as far as its pace took it, or climbed back to it by the late
  // tags of a stall and standing no higher than the truth does above it:
  // whatever took it off its trail, no lie ahead did.
  static bool NotAhead(const State& s) {
    const State::Pace& p = s.pace;
    return p.known && p.offset == s.offset && (s.pos <= p.pos || (s.climbed && s.lastLead <= p.Least() + kPaceAboveMs));
  }
  // Whether the tag runs on, each tag from the last, from one stamped
  // behind where the track stood as it broke (further than its pictures
  // go back), on the offset before the break, the track not back since
  // and the break at once among a stall's late tags.
  static bool RunsBehind(State& s, uint32_t raw, int64_t arrivalMs) {
    if (!s.breakKnown || s.breakUndone || s.offset == s.previous || !s.breakCutsLate) {
      s.behindRunAt = INT64_MIN / 2;
      return false;
    }
    const int64_t on = Unwrap(raw + s.previous, s.breakFrom);
    const int64_t last = Unwrap(s.lastRaw + s.previous, s.breakFrom);
    const int64_t gap = arrivalMs - s.arrival;
    const bool run = s.behindRunAt == s.breakArrival && on >= last - s.reorderMs - kAtOnceMs &&
                     on <= s.behindTop + gap + MeanStep(s) + s.reorderMs + kAtOnceMs;
    if (!run && on >= s.breakFrom - std::max(s.reorderMs, kBelowPaceMs)) {
      s.behindRunAt = INT64_MIN / 2;
      return false;
    }
    if (!run) s.behindTop = on;
    s.behindRunAt = s.breakArrival;
    s.behindTop = std::max(s.behindTop, on);
    return true;
  }
  // A track fresh from a break whose tags, off its new offset, have all
  // kept the pace it kept before for kStrandedMs: the truth, taken onto a
  // lie's offset where junk stamped behind crossed its stamps. A lateness
  // that grows meanwhile lowers the pace by no more than the time since,
  // its tags spread out, each further on than the last: no copy, and no
  // silence, which a stall's held tags sink by, late or not. A picture
  // reordered behind lowers it only as far as the tags running on have
  // sunk since: its depth tells nothing of the lateness. Nor does a lie
  // stamped behind a stall's climb that a break cut off (`behindRun`).
  static bool Stranded(State& s, const State& other, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos,
                       int64_t otherLead, int64_t* c) {
    const int32_t ran = static_cast<int32_t>(raw - s.lastRaw);
    const int64_t gap = arrivalMs - s.arrival;
    if (s.behindRun && s.pace.known && s.pace.offset == s.previous) {
      s.pacedSince = -1;
      return false;
    }
    const int64_t spread = s.pacedSpread + (gap <= kPaceWindowMs / 4 ? gap : 0);
    int64_t grown = 0;
    if (s.pacedSince >= 0 && gap >= kAtOnceMs) {
      if (ran > 0) {
        grown = spread;
      } else if (ran < 0) {
        grown = std::min(spread, s.pacedSunk);
      }
    }
    // A picture reordered behind the furthest, no further than the
    // track's pictures ever went, comes later than its stamp says by up
    // to as far: judged so, it ends no stretch (and begins none). Not on
    // a climb's pace: a lie told on time in the catch-up lands just below.
    const int64_t behind = s.pos - Unwrap(raw + s.offset, s.pos);
    if (s.hasPrevious && s.pacedSince >= 0 && raw != s.lastRaw && behind > 0 && behind <= s.reorderMs &&
        s.pace.known && s.pace.offset != s.offset && s.pace.keptMs >= kPaceWindowMs / 2 &&
        Paced(s, other, raw + static_cast<uint32_t>(s.reorderMs), arrivalPos, otherLead, c)) {
      return false;
    }
    if (!s.hasPrevious || !s.pace.known || s.pace.offset == s.offset ||
        !Paced(s, other, raw, arrivalPos, otherLead, c, grown)) {
      s.pacedSince = -1;
      return false;
    }
    if (s.pacedSince < 0) {
      s.pacedSince = arrivalMs;
      s.pacedLead = *c - arrivalPos;
      s.pacedSunk = 0;
      s.pacedSpread = 0;
    } else {
      s.pacedSpread = spread;
      if (ran > 0) s.pacedSunk = std::max(s.pacedSunk, s.pacedLead - (*c - arrivalPos));
    }
    return arrivalMs - s.pacedSince >= kStrandedMs;
  }
  // A tag after a silence that runs on from the last tag that kept the
  // track's pace by less than the silence (a stall held it), where the
  // track's stamps since ran on faster than real time (junk in a burst,
  // however far it took the track) while the other track kept its lead, or
  // lost as much (a stall of both): the truth back, late (`*late` where
  // junk filled the silence). An honest track never runs on from its pace
  // so fast that its next tag goes back.
  static bool AfterStall(const State& s, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos, int64_t lastArrival,
                         bool breaks, int64_t otherLead, int64_t* c, bool* late) {
    const State::Pace& p = s.pace;
    // Junk in a burst may have filled the silence: then it is counted from
    // the last tag that kept the pace, where none of the track's own
    // silences ended since; or from the truth's own last tag back on the
    // pace's offset since: junk came right before each true tag, which
    // then kept no pace, and junk crossing the truth's stamps may have.
    const bool filled = breaks && arrivalMs - lastArrival <= kPaceWindowMs / 4 && s.silenceEnded < p.arrival;
    const bool ownRun = filled && s.back.known && s.back.offset == p.offset && s.back.arrival > p.arrival;
    const int64_t fromPos = ownRun ? s.back.at : p.pos, fromArrival = ownRun ? s.back.arrival : p.arrival;
    const int64_t silence = arrivalMs - (filled ? fromArrival : lastArrival);
    if (!p.known || p.keptMs < kPaceWindowMs / 2 || silence <= kPaceWindowMs / 4 ||
        s.pos - fromPos <= lastArrival - fromArrival + kReorderMs) {
      return false;
    }
    *c = Unwrap(raw + p.offset, fromPos);
    const int64_t on = *c - fromPos;
    // A stall of both holds the other track back as far as this one.
    const int64_t fell = (*c - arrivalPos) - (fromPos - (arrivalPos - (arrivalMs - fromArrival)));
    const int64_t otherFell = otherLead - p.otherLead;
    if (std::llabs(otherFell) > kRejoinMs && std::llabs(otherFell - fell) > kRejoinMs) return false;
    if (filled) {
      // The truth a stall held comes in order, on from where it stood and
      // no higher than the pace; junk whose stamps crossed the truth's
      // lands near its last tag on the pace's offset, and the track would
      // take the junk after it for its continuation.
      const int64_t junk = Unwrap(s.lastRaw + p.offset, *c) - *c;
      if (on > kReorderMs || *c - arrivalPos > p.Least() + kPaceAboveMs ||
          (junk >= -kReorderMs && junk <= kRejoinMs)) {
        return false;
      }
    }
    if (on < -kReorderMs || on >= arrivalMs - fromArrival - kReorderMs || *c >= s.pos - kReorderMs) return false;
    *late = filled;
    return true;
  }
  // A tag come apart right after a run at once that took the track off its
  // pace's offset, running on from the last tag it took there at about
  // real time, behind where the run took the track: the truth after junk
  // in a burst (`*late`: a window of tags starts anew). The run went on
  // after that tag, with no silence: tags in one read with it, or after a
  // silence, are a stall's, and a lie told on time among them comes apart
  // after them as well, running on from the run's last stamp.
  static bool AfterBurst(const State& s, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos, int64_t lastArrival,
                         int64_t otherLead, int64_t* c, bool* late) {
    const State::Pace& p = s.pace;
    const State::OnPace& t = s.onPace;
    const int64_t gap = arrivalMs - lastArrival;
    if (!p.known || !t.known || t.offset != p.offset || s.offset == p.offset || s.lastGap >= kAtOnceMs ||
        s.prevGap >= kAtOnceMs || gap < kAtOnceMs || gap > kPaceWindowMs / 4 ||
        s.pos - t.at <= lastArrival - t.arrival + kReorderMs || lastArrival - t.arrival < kAtOnceMs ||
        s.silenceEnded > t.arrival) {
      return false;
    }
    // The run's own next tag runs on from its last stamp by about a step.
    const int64_t runOn = static_cast<int32_t>(raw - s.lastRaw);
    if (runOn > 0 && runOn <= gap + MeanStep(s) + s.reorderMs) return false;
    const int64_t since = arrivalMs - t.arrival;
    *c = Unwrap(raw + p.offset, t.at);
    const int64_t on = *c - t.at;
    const int64_t fell = (*c - arrivalPos) - (t.at - (arrivalPos - since));
    const int64_t otherFell = otherLead - t.otherLead;
    if (on <= 0 || on > since + kPaceMs || *c >= s.pos - kReorderMs || *c - arrivalPos > p.Least() + kPaceAboveMs) {
      return false;
    }
    if (std::llabs(otherFell) > kRejoinMs && std::llabs(otherFell - fell) > kRejoinMs) return false;
    *late = true;
    return true;
  }
  // A tag gone back further than a reordered picture that runs on, at no
  // more than real time, from a tag the track took before a burst began
  // (or went back to since), where the burst then ran the track on faster
  // than real time from that tag and above its pace: the truth back after
  // junk in a burst, however the junk took the track (its own
  // continuation, re-based at the bound). A stall's late tags climb no
  // higher than the pace and come at once, as a cache at join does; an
  // honest track never goes back.
  static bool FromBurst(const State& s, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos, int64_t stallEnded,
                        int64_t* c, uint32_t* offset) {
    const State::Pace& p = s.pace;
    const int64_t topLead = s.pos - (arrivalPos - (arrivalMs - s.posArrival));
    if (s.atJoin || (p.known && topLead <= p.Least() + kReorderMs)) return false;
    for (const State::Anchor* a : {&s.anchor, &s.anchorBefore}) {
      if (!a->known || (!a->back && a->arrival >= s.runHead) || s.posArrival - a->arrival < kAtOnceMs ||
          (stallEnded >= a->arrival && !(a->under && stallEnded == a->arrival)) ||
          arrivalMs - a->arrival > kPaceWindowMs / 2 || s.pos - a->at - (s.posArrival - a->arrival) <= kReorderMs) {
        continue;
      }
      *c = Unwrap(raw + a->offset, a->at);
      const int64_t on = *c - a->at;
      // A picture reordered behind that tag goes back as far as the
      // track's ever did, no further.
      if (on >= -std::min(s.reorderMs, kReorderMs) && on <= arrivalMs - a->arrival + kPaceMs &&
          *c < s.pos - kReorderMs) {
        *offset = a->offset;
        return true;
      }
    }
    return false;
  }
  // A tag stamped as copies that lands among the track's own pictures,
  // within a reordered picture of its furthest and not on the stamp of
  // its last tag: a picture of its own, which the copies' stamp happened
  // to match.
  static bool AmongOwn(const State& s, uint32_t raw) {
    const int64_t c = Unwrap(raw + s.offset, s.pos);
    return raw != s.lastRaw && std::llabs(c - s.pos) <= kReorderMs;
  }
  // A track whose last tag was a stall's, caught up: below its pace, come
  // at once or climbing from the first after a silence. A lateness that
  // grows leaves the track below its pace too, its tags spread out.
  static bool CatchingUp(const State& s) { return BelowPace(s) && (s.pace.catching || s.lastGap < kAtOnceMs); }
  // A track whose last tag stood below the pace it keeps on its offset.
  static bool BelowPace(const State& s) {
    return s.pace.known && s.pace.offset == s.offset && s.lastLead < s.pace.Least() - kPaceMs;
  }
  // A tag gone back by the track's last step ahead, from where its last
  // tag ran on, to where the step left, while the other track kept its
  // lead, or its own continuation with neither a break nor a step since
  // (a long lie sees the other track's lateness and drift move its lead;
  // a change both tracks make steps both): the truth after a lie told on
  // time.
  static bool Undoes(State& s, const State& other, uint32_t raw, int64_t arrivalMs, int64_t gap, int64_t otherLead,
                     int64_t* c, bool* held) {
    // A pause of the track told among the lie steps it again: the truth
    // after it goes back by the lie's step, not the pause's.
    for (const State::Step* st : {&s.step, &s.stepBefore}) {
      if (UndoesStep(s, *st, st == &s.step, other, raw, arrivalMs, gap, otherLead, c, held)) {
        if (!*held) {
          s.step.known = false;
          s.stepBefore.known = false;
        }
        return true;
      }
    }
    return false;
  }
  // How much later than the track's step between tags a tag came `since`
  // its last: its lateness grew by as much (none across a silence).
  static int64_t Spread(const State& s, int64_t since) {
    if (s.stepTags == 0 || since > kPaceWindowMs / 4) return 0;
    return std::max<int64_t>(0, since - s.stepSum / s.stepTags);
  }
  static bool UndoesStep(State& s, const State::Step& st, bool last, const State& other, uint32_t raw,
                         int64_t arrivalMs, int64_t gap, int64_t otherLead, int64_t* c, bool* held) {
    const bool otherKept = std::llabs(otherLead - st.otherLead) <= kRejoinMs ||
                           (OffsetOf(other) == st.otherOffset && !(other.breakKnown && other.breakArrival >= st.arrival) &&
                            !(other.step.known && other.step.arrival >= st.arrival &&
                              std::llabs(other.step.size - st.size) <= kReorderMs));
    // Taken in a catch-up, the last step's size is how far it lifted the
    // lead above the pace it had: the late tags came at once. An earlier
    // step's lift is long past.
    const int64_t rise = s.lastLead - st.paceLeast;
    // Either end of the step, and of the way back, may be a picture
    // reordered behind the one next to it; reordered pictures at both ends
    // of the lie (a reference picture the step left from, one the lie ended
    // on) move its measure by up to a reordered picture: the truth back
    // lands where the pace stood then.
    const int64_t near = kPaceMs + std::min(2 * s.reorderMs, kPaceMs);
    const int64_t lead = s.lastLead + gap;
    const bool onPace = !st.caught && std::llabs(gap + st.size) <= kReorderMs && lead >= st.leadBefore - kPaceMs &&
                        lead <= st.leadBefore + kPaceAboveMs;
    // After a pause, the truth may come later by what its lateness grew
    // over it; a pace only a burst began tells nothing of where it stands.
    const bool pausedLater = st.afterSilence && st.paceKept && arrivalMs - s.arrival >= kAtOnceMs &&
                             gap + st.size < -near && lead <= st.leadBefore + kPaceAboveMs &&
                             lead >= st.leadBefore - kSkewMs;
    // Tags spreading out as the lateness grows shrink the step's measure
    // and stretch the way back's, both alike: a tag after a cache's burst
    // comes late by the burst, not by a lateness that grows.
    const int64_t spread = 2 * std::min(st.spread, Spread(s, arrivalMs - s.arrival));
    // Junk that took such a step again runs on faster than real time; the
    // truth runs on from where the step left, as the truth before it did.
    const int64_t onFrom = static_cast<int32_t>(raw - st.againFrom);
    const bool runsOnFrom = st.again && onFrom > 0 && onFrom <= arrivalMs - st.arrival + MeanStep(s) + s.reorderMs;
    const bool back = (gap + st.size <= near && gap + st.size >= -near - spread) ||
                      (last && st.caught && std::llabs(gap + rise) <= kPaceMs) || onPace || pausedLater ||
                      runsOnFrom;
    if (!st.known || st.honest || st.crossed || st.offset != s.offset || gap > -kReorderMs || !back || !otherKept) {
      return false;
    }
    // A step that came at once, across the stamps the other track's pause
    // told on time leapt since, was the track's share of a pause of both
    // that its catch-up brought sooner.
    const State::Leap& lp = other.leap;
    if (st.atOnce && lp.known && lp.arrival >= st.arrival && std::llabs(lp.from - st.from) <= kReorderMs &&
        std::llabs(lp.to - st.at) <= kReorderMs) {
      return false;
    }
    // Kept for longer than a lie runs, the step was the truth's: a lie
    // stamped behind by its size, long after, undoes nothing.
    if (st.kept > kLieTags) return false;
    // Taken in a catch-up since the track's last silence, from a late tag
    // that ended none, a step the other track's tags did not fill: a tag on
    // from where it left by a tag for each since is the truth the lie was
    // told in place of. Not where the track stands on the pace the step
    // found, its last tag apart: a pause the catch-up brought leaves it
    // there, on time.
    const bool inPlace =
        st.caught && !st.filled && st.fromRun && st.arrival >= s.silenceEnded &&
        (std::llabs(s.lastLead - st.paceLeast) > kBelowPaceMs || s.lastGap < kAtOnceMs) && InPlaceOf(s, st, raw);
    // A track still catching up late tags (a stall) stepped ahead of
    // nothing since the stall. A step told on time before it held the lie
    // and the truth after it alike: both come late, the truth back by it.
    // Nor a step junk took again at once, which the truth runs on from.
    if (CatchingUp(s) && st.arrival >= s.silenceEnded && !inPlace && !runsOnFrom) return false;
    // Taken in a catch-up, only a lie's step held the track above the
    // pace it had (a pause brought at once leaves it there); one taken
    // again at once from the truth just back is the junk again, and one
    // taken from tags a growing lateness spread out no pause took.
    if (st.caught && !st.lifted && !st.again && !st.spreadOut && s.lastLead <= st.paceLeast + kPaceAboveMs &&
        !inPlace) {
      return false;
    }
    *c = Unwrap(raw + s.offset, s.pos);
    if (*c >= s.pos - kReorderMs || *c < st.from - kReorderMs) return false;
    // Stepped among the first tags of a track begun in a stall's catch-up,
    // and gone back while they still come at once: as in a cache.
    // A step among first tags that came bunched waits as in a cache only
    // once they stop: the truth after a lie among them comes in the burst.
    const bool cacheEnd = st.cacheEnd && !(st.bunchedOnly && s.bunched);
    // Further than a stall holds, a step at once there is no pause in it:
    // the truth after the lie comes in the same burst.
    const bool inBurst = cacheEnd && s.atJoin && arrivalMs - s.arrival < kAtOnceMs && BeyondStall(st) &&
                         InBurstOf(s, st, *c);
    if (cacheEnd && s.atJoin && arrivalMs - s.arrival < kAtOnceMs && !inBurst) return false;
    // Stepped as the cache at join (or a stall's late tags) gave way to the
    // live tags, the truth back keeps pace with arrival there; a lie stamped
    // behind by the step's size, long after, is copies or junk that the
    // truth leaves.
    if (cacheEnd && !inBurst && Holds(s, arrivalMs, *c, true)) {
      *held = true;
      return true;
    }
    return true;
  }
  // A tag stamped as the one that took the track's last step ahead (not
  // one no lie takes), landing where that one did, further behind the
  // track than a reordered picture. An honest track never goes back so.
  static bool StepCopy(const State& s, uint32_t raw, int64_t arrivalToPos) {
    const State::Step& st = s.step;
    if (!st.known || st.honest || st.offset != s.offset || raw != st.raw || st.seen < 3) return false;
    const int64_t at = Unwrap(raw + s.offset, s.pos);
    return at < s.pos - kReorderMs && at == st.lead + st.arrival + arrivalToPos;
  }
  // The track's step before the one it takes now, where it still stands
  // on it: a lie's, with the track's own pause told among it (one taken in
  // a catch-up only where it lifted the track above its pace).
  static void KeepStepBefore(State& s) {
    if (s.step.known && s.step.offset == s.offset && !s.step.honest && (!s.step.caught || s.step.lifted)) {
      s.stepBefore = s.step;
    } else {
      s.stepBefore.known = false;
    }
  }
  // How far off a tag's step for each of `copies` and one the truth after
  // them may stand: a reordered picture, and the steps the track's step
  // was measured over ran from and to pictures reordered behind, off by
  // up to twice as far as its pictures went back over them all.
  static int64_t CopiesOff(const State& s, int64_t copies) {
    return kReorderMs + (copies + 1) * 2 * s.reorderMs / s.stepTags;
  }
  // A tag gone back from copies of the tag that stepped the track ahead,
  // every tag since a copy, to where the track stood then, on by its step
  // for each copy and one: copies told on time stood in for as many true
  // tags, however the track's lateness moved meanwhile. Where the step was
  // the track's second tag, no step of its own is known yet: the copies came
  // on time, so the truth stands where the first would by now. An honest
  // track never goes back so far.
  static bool AfterStepCopies(State& s, uint32_t raw, int64_t copies, int64_t arrivalPos, int64_t* c) {
    const State::Step& st = s.step;
    if (!st.known || st.offset != s.offset || copies < 2 || raw == st.raw) return false;
    if (s.stepTags == 0 && st.from != s.firstPos) return false;
    *c = Unwrap(raw + s.offset, s.pos);
    const bool measured = s.stepTags > 0;
    const int64_t at = measured ? st.from + (copies + 1) * s.stepSum / s.stepTags : arrivalPos + st.lead - st.size;
    const int64_t off = measured ? CopiesOff(s, copies) : kReorderMs;
    // Copies right after a silence hide the truth's own: it may have
    // paused that long, and stand later or sooner by a stall's hold.
    const int64_t hidden = st.afterSilence ? st.silence + kCaughtUpMs : 0;
    const int64_t silent = (measured ? st.silent : 0) + hidden;
    if (*c < at - off || *c > at + silent + off || *c >= s.pos - kReorderMs) return false;
    s.step.known = false;
    return true;
  }
  // A tag gone back further than a reordered picture that runs on from the
  // stamp of the tag before the track's last, where that last tag stepped
  // ahead of it by a reordered picture or more beyond the arrival time
  // since: a step taken and left at once is a lie of one tag (or a burst's
  // first), however late the track stood (a catch-up). Where the tag
  // before was a picture reordered behind, from the furthest before the
  // step. An honest track never goes back so far.
  static bool SteppedBack(const State& s, uint32_t raw, int64_t arrivalMs, int64_t lastArrival, int64_t* c) {
    // Where that tag came after a silence the furthest came before (a
    // stall's first late tag, reordered), from that tag: the silence
    // hides the step from the furthest.
    const bool afterSilence = !s.prevKnown && s.prevGap > kPaceWindowMs / 4 && s.topArrival < s.prevArrival;
    const bool reordered =
        !s.prevKnown && !afterSilence && s.topKnown && Unwrap(s.topRaw + s.offset, s.topAt) == s.topAt;
    if (!s.prevKnown && !reordered && !afterSilence) return false;
    const uint32_t fromRaw = reordered ? s.topRaw : s.prevRaw;
    const int64_t fromAt = reordered ? s.topAt : s.prevAt;
    const int64_t fromArrival = reordered ? s.topArrival : s.prevArrival;
    const int64_t step = s.lastAt - fromAt - (lastArrival - fromArrival);
    const int64_t on = static_cast<int32_t>(raw - fromRaw);
    if (step < kReorderMs || on < -kReorderMs || on > arrivalMs - fromArrival + kPaceMs) return false;
    // A step no lie told on time takes: what goes back from it is a lie.
    if (s.step.known && s.step.honest && s.step.offset == s.offset && s.step.arrival == lastArrival) return false;
    // A step after a silence that took the track no higher than its pace,
    // the tag after it apart: a pause's first tag back on the pace (a
    // stall's late tags come at once).
    const State::Pace& p = s.pace;
    if (s.lastGap > kPaceWindowMs / 4 && arrivalMs - lastArrival >= kAtOnceMs && p.known && p.offset == s.offset &&
        s.lastLead <= p.Least() + kPaceAboveMs) {
      return false;
    }
    *c = fromAt + on;
    return *c < s.pos - kReorderMs;
  }
  // A tag gone back behind the track that runs on at no more than real
  // time from the last break's tag, gone back too, on the offset the
  // track kept before its first break, while the track's stamps ran on
  // faster than real time between them: the truth among junk in a burst.
  static bool AmongJunk(const State& s, const State& other, uint32_t raw, int64_t arrivalMs, int64_t cap,
                        int64_t* c) {
    const State::Before& b = s.before;
    if (!b.known || !s.breakKnown || !s.breakBehind || OffsetOf(other) != b.otherOffset) return false;
    const int64_t since = arrivalMs - s.breakArrival;
    if (since < kAtOnceMs || since > kPaceWindowMs / 4) return false;
    *c = Unwrap(raw + b.offset, s.pos);
    const int64_t on = *c - Unwrap(s.breakRaw + b.offset, s.pos);
    const int64_t ranOn = s.pos - (s.breakFrom + s.breakAhead) - since;
    // A burst runs on faster: its last tags came at once.
    const bool burst = s.lastGap < kAtOnceMs && s.prevGap < kAtOnceMs && ranOn > since;
    return on > 0 && on <= since + kAtOnceMs && (ranOn > kReorderMs || burst) && *c < s.pos - kReorderMs &&
           *c <= cap;
  }
  // A tag of a track off its offset from before a break: on that offset,
  // its stamps have kept pace with arrival for kLaterUndoMs, near the lead
  // the track had there, while the other track kept its offset. The track
  // goes back to it.
  static bool LaterUndo(State& s, const State& other, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos,
                        int64_t otherLead, int64_t stallEnded, int64_t* c) {
    State::Before& b = s.before;
    if (!b.known) return false;
    if (OffsetOf(other) != b.otherOffset) {
      b.known = false;
      return false;
    }
    if (s.offset == b.offset) {
      // Back on it; kept for the window, it is the track's again.
      if (b.keptSince < 0) b.keptSince = arrivalMs;
      if (arrivalMs - b.keptSince >= kLaterUndoMs) b.known = false;
      b.since = -1;
      return false;
    }
    b.keptSince = -1;
    // A lie stamped behind a stall's climb that a break cut off.
    if (s.behindRun && b.offset == s.previous) {
      b.since = -1;
      return false;
    }
    const int64_t at = Unwrap(raw + b.offset, b.top);
    const int64_t lead = at - arrivalPos;
    auto keeps = [lead](int64_t from) { return lead >= from - kPaceMs && lead <= from + kPaceAboveMs; };
    // A break in the middle of a catch-up knows only leads still late:
    // there the truth stands no lower, and beside the other track as the
    // two paces stood (a stall holds both tracks alike).
    const bool besideOther = b.paced && lead >= std::max(b.lead, b.paceLead) - kPaceMs &&
                             std::llabs(lead - otherLead - (b.paceLead - b.otherPaceLead)) <= kPaceAboveMs;
    // A break among a stall's late tags below the pace the track kept: the
    // truth caught up keeps the pace, and junk stamped behind lands near
    // that late lead. Where the track stepped ahead since the pace began
    // and stands there still, the pace may be the step's (a long lie ahead
    // on a drifting clock keeps it), and the late lead the truth's.
    const bool late = b.paced && b.caught;
    // Held far ahead by junk re-based at the bound: the truth may have
    // grown later under it.
    const int64_t low = std::min({b.lead, b.paceLead, b.keptLead});
    const int64_t high = std::max({b.lead, b.paceLead, b.keptLead});
    const bool held = Unwrap(raw + s.offset, s.pos) - arrivalPos > high + kSkewMs && lead >= low - kCaughtUpMs &&
                      lead <= high + (b.caught ? kCaughtUpMs : kPaceAboveMs);
    const bool near = (!late && keeps(b.lead)) || keeps(b.paceLead) || keeps(b.keptLead) || besideOther || held;
    // A track whose lateness grows slides below the lead the window began
    // on, its tags spread out, each a little lower than the last: the
    // window follows it down. A lie stamped behind steps below at once.
    const bool inside = b.since >= 0 && lead >= b.lo && lead <= b.hi;
    const bool slides = b.since >= 0 && lead < b.lo && lead >= b.last - kPaceMs && arrivalMs - s.arrival >= kAtOnceMs;
    // Never further ahead of arrival than the track may run.
    if ((!near && !inside && !slides) || at > arrivalPos + s.ref + kAheadMs) {
      b.since = -1;
      return false;
    }
    // Pictures reordered behind keep no pace of their own. A tag further
    // behind is no reordered picture: what stood there was a lie that
    // landed near, and the window starts again from this tag.
    if (at <= b.top && b.top - at <= kReorderMs) return false;
    if (at <= b.top) b.since = -1;
    b.top = at;
    if (b.since < 0 || (!inside && !slides && std::max(b.hi, lead) - std::min(b.lo, lead) > kPaceMs)) {
      if (!near || arrivalMs - s.arrival < kAtOnceMs) {
        b.since = -1;
        return false;
      }
      b.since = arrivalMs;
      b.lo = b.hi = b.last = lead;
      b.allNear = true;
      return false;
    }
    b.last = lead;
    b.lo = std::min(b.lo, lead);
    b.hi = std::max(b.hi, lead);
    b.allNear = b.allNear && near;
    if (arrivalMs - b.since < kLaterUndoMs) return false;
    // Off the leads the track had, only where it slid further than
    // jitter moves a lead: junk stamped behind on time, a few tags a
    // little lower by chance, slides no further.
    if (!b.allNear && b.hi - b.lo <= kUndoneMs) return false;
    if (stallEnded < b.arrival - kCaughtUpMs && !held) return false;
    const int64_t off = static_cast<int32_t>(s.offset - b.offset);
    if (std::llabs(off) <= kUndoneMs) return false;
    *c = at;
    s.offset = b.offset;
    b.known = false;
    return true;
  }
  // The trail stepped off, where a tag followed it (one lying tag's own
  // is not remembered).
  static void Remember(State& s, const State& other) {
    if (!s.settled) return;
    if (s.markCount == kMarks) {
      std::copy(s.marks + 1, s.marks + kMarks, s.marks);
      --s.markCount;
    }
    s.marks[s.markCount] = s.trail;
    s.marks[s.markCount++].otherOffset = OffsetOf(other);
  }
  // Where the track stands before this tag.
  static void RememberHere(State& s, const State& other, int64_t arrivalMs, int64_t arrivalPos, int64_t otherLead) {
    const State::Mark trail = s.trail;
    s.trail = {s.offset, s.pos, s.arrival, s.ref, s.pos - (arrivalPos - (arrivalMs - s.arrival)), otherLead, 0};
    Remember(s, other);
    s.trail = trail;
  }
  static uint64_t OffsetOf(const State& s) { return s.started ? s.offset : UINT64_MAX; }
  // A tag at or beyond the track's furthest stamp on its continuation.
  static void Follow(State& s, const State& other, int64_t c, int64_t arrivalMs, int64_t arrivalPos,
                     int64_t otherLead) {
    const int64_t lead = c - arrivalPos;
    s.settled = true;
    if (lead <= s.trail.lead + kRejoinMs) {
      s.trail = {s.offset, c, arrivalMs, s.ref, std::min(lead, s.trail.lead), otherLead, 0};
      s.aheadSince = -1;
    } else if (s.step.known && s.step.arrival == arrivalMs && s.step.stallEnds) {
      // Back from a stall's late tags onto the lead the stall found it on:
      // the track's continuation, and the late trail none to return to
      // (junk stamped behind lands near where it would stand by now).
      s.trail = {s.offset, c, arrivalMs, s.ref, lead, otherLead, 0};
      s.aheadSince = -1;
    } else if (s.aheadSince < 0) {
      Remember(s, other);
      s.aheadSince = arrivalMs;
      s.aheadTags = 0;
      s.climbed = lead - s.lastLead < kReorderMs;
      const int64_t topLead = s.pos - (arrivalPos - (arrivalMs - s.posArrival));
      s.aheadClimbed = arrivalMs - s.arrival < kAtOnceMs && lead - topLead < kReorderMs;
      s.aheadAtOnce = arrivalMs - s.arrival < kAtOnceMs;
      State::Mark& left = s.marks[s.markCount - 1];
      left.climbedFrom = s.aheadClimbed;
      left.first = true;
      left.aheadSince = s.aheadSince;
    } else if (c > s.pos + std::max<int64_t>(0, arrivalMs - s.arrival) + kRejoinMs) {
      // Off the trail already, and a step further: where it stood. A step
      // at once on from a climb at once (a pause the catch-up brought)
      // leaves this trail waiting as the climb left the one before.
      const State::Mark* last = s.markCount > 0 ? &s.marks[s.markCount - 1] : nullptr;
      const bool climbedFrom = arrivalMs - s.arrival < kAtOnceMs && last != nullptr && last->climbedFrom &&
                               last->offset == s.offset;
      RememberHere(s, other, arrivalMs, arrivalPos, otherLead);
      s.marks[s.markCount - 1].climbedFrom = climbedFrom;
      s.marks[s.markCount - 1].aheadSince = s.aheadSince;
      s.climbed = false;
      s.aheadClimbed = false;
      s.aheadAtOnce = false;
    } else if (arrivalMs - s.aheadSince >= kRejoinMs &&
               (!other.started || std::llabs(lead - s.trail.lead - (otherLead - s.trail.otherLead)) <= kRejoinMs)) {
      // Ahead for a while, and the other track with it (a cache's pause, a
      // server catching up): the track's continuation now. A lie the other
      // track does not follow stays off the trail.
      s.trail = {s.offset, c, arrivalMs, s.ref, lead, otherLead, 0};
      s.aheadSince = -1;
    }
  }
  // A tag on a remembered trail (of another offset than the track's, or
  // any) that the other track did not leave, from where it stood to where
  // it would stand by now, within its bound ahead of arrival: the track
  // goes back to it (the latest first) and forgets what came after, its
  // lead too (a lie stamped still lowers it). Where `held` is given, a
  // return that must wait stands where the track stood, `*held` set.
  static bool Returns(State& s, const State& other, uint32_t raw, int64_t arrivalMs, int64_t arrivalPos,
                      bool otherOffsets, int64_t* c, bool* held = nullptr) {
    // A copy of the tag the track broke off from is that lie again, gone
    // back to whatever continuation it lands near: never a return.
    if (s.leftKnown && raw == s.leftRaw) return false;
    // Stepped off its trail, no break since: a copy of the tag a trail
    // stood on, once arrival moved on, is none. The truth back runs on from
    // it; copies stand still until they reach where an older trail would
    // stand by now. (Junk a break took may carry a stamp the truth had.)
    for (int i = 0; !s.hasPrevious && i < s.markCount; ++i) {
      const State::Mark& m = s.marks[i];
      if (Unwrap(raw + m.offset, m.pos) == m.pos && arrivalMs > m.arrival) return false;
    }
    // Fresh from a break, the track returns to where it stood before it.
    const int oldest = otherOffsets ? std::max(0, s.markCount - 1) : 0;
    for (int i = s.markCount - 1; i >= oldest; --i) {
      const State::Mark& m = s.marks[i];
      // Back on the track's own offset only while off the trail.
      if ((m.offset == s.offset && (otherOffsets || s.aheadSince < 0)) || m.otherOffset != OffsetOf(other)) continue;
      // Off the trail by a stall caught up, not by a lie.
      if (m.offset == s.offset && NotAhead(s)) continue;
      // A trail far above the pace the track kept on another offset: a lie
      // ahead's, left by its own next break (junk in a burst).
      if (s.pace.known && s.pace.offset != m.offset && m.lead > s.pace.Least() + kRejoinMs) continue;
      // A later mark on its continuation stands for it.
      bool later = false;
      for (int j = i + 1; j < s.markCount && !later; ++j) {
        const State::Mark& n = s.marks[j];
        later = n.offset == m.offset && n.pos >= m.pos - kReorderMs && n.lead <= m.lead + kRejoinMs;
      }
      if (later) continue;
      *c = Unwrap(raw + m.offset, m.pos);
      // Where it would stand by now; anywhere from where it stood, where a
      // lie ahead holds the track beyond that and the tag came on its own
      // (the truth after a pause, later by what its lateness grew).
      const int64_t now = m.pos + std::max<int64_t>(0, arrivalMs - m.arrival);
      // A stall's late trail, below the pace the track kept since it left.
      if (m.offset == s.offset && LateTrail(s, m, now - arrivalPos)) continue;
      // Left by a step that moved the track's lead as far as the other
      // track's moved since the trail (a cache that ended on a pause,
      // whose live tags keep the tracks' relation), the other track on
      // that lead still: the trail is behind the truth by that move, and
      // only a lie stamped behind lands there. A lie ahead told at the step
      // moves the lead further by its size.
      if (m.offset == s.offset && StepKeptRelation(s, other, m, arrivalMs, arrivalPos)) continue;
      // Left by the track's first tags, where its cache at join climbed at
      // once from them and the other track's lead climbed as far: the cache
      // was the truth's, sent at once, and no truth comes back below it.
      if (m.offset == s.offset && JoinClimbLeft(s, other, m, arrivalMs, arrivalPos)) continue;
      // Left by a step the truth left at once, back where it stood and
      // climbing on: the track is on that trail's run already.
      if (m.offset == s.offset && s.step.known && s.step.crossed && s.step.offset == s.offset &&
          m.pos == s.step.from) {
        continue;
      }
      // So where a lie told on time as the track's first tags after a
      // silence stepped it off the trail: the truth after that pause comes
      // back later by what its lateness grew over it.
      const bool pausedUnder = !s.hasPrevious && s.aheadSince >= 0 && m.offset == s.offset && s.step.known &&
                               !s.step.honest && s.step.afterSilence && s.step.offset == s.offset &&
                               s.step.arrival == s.aheadSince;
      const bool heldAhead = (s.hasPrevious || pausedUnder) &&
                             s.pos + std::max<int64_t>(0, arrivalMs - s.arrival) > now + kRejoinMs &&
                             arrivalMs - s.arrival >= kAtOnceMs;
      const int64_t from = heldAhead ? m.pos - kReorderMs : std::max(m.pos - kReorderMs, now - kRejoinMs);
      // The trail a step no lie told on time takes left: a lie ahead that
      // took it came as the first tags after a silence, or in a burst, and
      // the truth after it comes as sent; a lie stamped behind in a burst
      // lands there too. Held there, the truth runs on from its first tag
      // held, its reference pictures past the trail's allowance. Not while
      // every tag since the step's came at once with it: a stall's late
      // tags, the truth after a lie ahead among them.
      const bool honestLeft = held != nullptr && m.offset == s.offset && s.step.known && s.step.honest &&
                              s.step.offset == s.offset && s.step.arrival == s.aheadSince && m.pos == s.step.from &&
                              s.runHead != s.step.arrival;
      const int64_t heldUpTo =
          honestLeft && s.hold.known ? s.hold.first + (arrivalMs - s.hold.since) + kReorderMs : INT64_MIN / 2;
      if (*c >= from && *c <= std::max(now + kRejoinMs, heldUpTo) &&
          *c <= arrivalPos + m.ref + kAheadMs && !Unpaced(s, m.offset, arrivalMs, *c, arrivalPos)) {
        // Back on its own offset, off a trail a burst climbed from (a
        // stall's late tags come at once) by no more than a stall holds: a
        // lie stamped behind among them lands on the continuation the
        // climb left. Held until tags keep pace there: the truth after a
        // lie ahead among them keeps landing there, junk in a burst runs
        // on faster, copies stand still.
        // So is one no further on than where a step come at once, no
        // higher than the pace, left it: a pause the catch-up brought,
        // which a lie stamped behind lands before; the truth after a lie
        // ahead among the late tags runs on from it.
        const bool pausedAtOnce = s.aheadAtOnce && s.pace.known && s.pace.offset == s.offset &&
                                  s.lastLead <= s.pace.Least() + kPaceAboveMs &&
                                  (*c <= m.pos || s.hold.known || !RunsOnFrom(s, m.pos, *c));
        // So, while the track is still ahead, is either trail a climb at
        // once and a pause at once on from it left: junk after the pause
        // lands between them. The truth after a lie's step further lands a
        // picture behind where it stood, and returns at once.
        const bool climbWaits = m.climbedFrom && s.aheadSince == m.aheadSince &&
                                (m.first || s.hold.known || *c < m.pos - s.reorderMs - MeanStep(s));
        // So is the trail a silence's first tag left where the tag at once
        // after it stepped back onto the lead the track had before the
        // silence: junk stamped behind whose first tag came just before the
        // truth's; a lie ahead told on that lead after a late first tag is
        // undone once the truth keeps pace.
        const bool underFirst = m.offset == s.offset && m.arrival == s.silenceEnded && m.pos == s.silenceAt &&
                                s.silenceEnded != s.firstArrival && s.step.known && !s.step.honest &&
                                s.step.offset == s.offset && m.pos == s.step.from &&
                                s.step.arrival - m.arrival < kAtOnceMs && s.step.lead >= s.silenceFrom - kBelowPaceMs &&
                                s.step.lead <= s.silenceFrom + kPaceAboveMs;
        if (held != nullptr && m.offset == s.offset &&
            (((s.aheadClimbed || pausedAtOnce || climbWaits || honestLeft) &&
              s.lastLead - std::max(m.lead, m.pos - (arrivalPos - (arrivalMs - m.arrival))) <=
                  kCaughtUpMs + kJitterMs) ||
             underFirst) &&
            Holds(s, arrivalMs, *c, true)) {
          *held = true;
          return true;
        }
        s.offset = m.offset;
        s.ref = m.ref;
        s.trail.lead = m.lead;
        s.markCount = i;
        return true;
      }
    }
    return false;
  }
  // A trail the track's first tags left, at once with the first, a cache
  // at join climbing from it at once, the other track's lead climbing
  // with it within half a reordered picture.
  static bool JoinClimbLeft(const State& s, const State& other, const State::Mark& m, int64_t arrivalMs,
                            int64_t arrivalPos) {
    if (!m.climbedFrom || !s.joinCache || !other.started || m.arrival - s.firstArrival >= kAtOnceMs) {
      return false;
    }
    const int64_t climb = s.lastLead - (m.pos - (arrivalPos - (arrivalMs - m.arrival)));
    const int64_t otherClimb = other.pos - (arrivalPos - (arrivalMs - other.arrival)) - m.otherLead;
    return climb > kReorderMs && std::llabs(climb - otherClimb) <= kPaceMs;
  }
  // An honest step off a trail that moved the track's lead by as much as
  // the other track's lead moved since that trail, within half a
  // reordered picture, the other track still there.
  static bool StepKeptRelation(const State& s, const State& other, const State::Mark& m, int64_t arrivalMs,
                               int64_t arrivalPos) {
    const State::Step& st = s.step;
    if (!st.known || !st.honest || st.offset != s.offset || m.pos != st.from || !other.started) return false;
    const int64_t stepMove = st.lead - (m.pos - (arrivalPos - (arrivalMs - m.arrival)));
    const int64_t otherMove = st.otherLead - m.otherLead;
    const int64_t otherNow = other.pos - (arrivalPos - (arrivalMs - other.arrival));
    return otherMove > kReorderMs && otherMove <= kAheadMs && std::llabs(stepMove - otherMove) <= kPaceMs &&
           std::llabs(otherNow - st.otherLead) <= kPaceMs;
  }
  // A trail the track stepped off onto a pace it kept since, standing
  // further below that pace than a reordered picture: a stall's late tags
  // left it, not a lie ahead (the pace was kept before it too, or the
  // track stands below the pace now, still catching up).
  static bool LateTrail(const State& s, const State::Mark& m, int64_t lead) {
    const State::Pace& p = s.pace;
    return p.known && p.offset == s.offset && s.aheadSince >= 0 && p.arrival >= s.aheadSince &&
           lead < p.Least() - kReorderMs && (p.anchored <= m.arrival || s.lastLead < p.Least() - kPaceMs);
  }
  // The truth after a lie ahead among a stall's late tags, at once: a tag
  // on from where the step left the track (junk sent beside it), or a tag
  // on for each tag since (those the lie stood in for).
  static bool RunsOnFrom(const State& s, int64_t from, int64_t c) {
    if (s.stepTags == 0) return true;
    const int64_t step = s.stepSum / s.stepTags;
    const int64_t within = step / 2 + s.reorderMs;
    return std::llabs(c - from - step) <= within || std::llabs(c - from - (s.aheadTags + 1) * step) <= within;
  }
  // A tag on from the one a step left by a tag's step for each tag since,
  // the step's own too, and one, where every one of them took the track
  // further: the lie ran alone, in place of the truth.
  static bool InPlaceOf(const State& s, const State::Step& st, uint32_t raw) {
    if (s.stepTags == 0 || st.tags != st.kept) return false;
    const int64_t on = static_cast<int32_t>(raw - st.fromRaw);
    return std::llabs(on - (st.kept + 1) * s.stepSum / s.stepTags) <= s.stepSum / s.stepTags / 2;
  }
  // A step at once among the first tags of a track begun in a stall's
  // catch-up, further than a stall holds a track: the tags either side of
  // a pause there were sent no further apart.
  static bool BeyondStall(const State::Step& st) {
    return st.cacheEnd && st.atOnce && st.size > kCaughtUpMs + kJitterMs;
  }
  // A tag on from the one a step left by a tag's step for each tag since,
  // the step's own too, and one, give or take a tag and how far the
  // track's pictures went back: the lie ran in place of the truth.
  static bool InBurstOf(const State& s, const State::Step& st, int64_t c) {
    if (s.stepTags == 0) return false;
    const int64_t on = c - st.from;
    return std::llabs(on - (st.tags + 1) * s.stepSum / s.stepTags) <= s.stepSum / s.stepTags / 2 + s.reorderMs;
  }
  // A stamp on from another by about a tag's step, no more.
  static bool RunsOnByATag(const State& s, uint32_t from, uint32_t raw) {
    const int64_t on = static_cast<int32_t>(raw - from);
    return on > 0 && on <= MeanStep(s) + kAtOnceMs;
  }
  // A tag on by a tag from the run a leap left: from the last tag kept
  // behind the leap on that run, soon after it; or, soon after a tag went
  // back onto that run, from where a leap since left. Not the leap's own
  // stamp (copies of it).
  static bool OnOwnRun(const State& s, uint32_t raw, int64_t arrivalMs) {
    const bool fromUnder = s.under.known && s.under.offset == s.offset &&
                           arrivalMs - s.under.arrival <= kPaceWindowMs / 4 && RunsOnByATag(s, s.under.raw, raw);
    const bool fromLeap = s.runLeap.known && s.runLeap.offset == s.offset &&
                          arrivalMs - s.ownRunAt <= kPaceWindowMs / 4 &&
                          arrivalMs - s.runLeap.arrival <= kPaceWindowMs / 4 && RunsOnByATag(s, s.runLeap.fromRaw, raw);
    return (fromUnder || fromLeap) && raw != s.under.topRaw;
  }
  // The stamps a track's tags moved on by, on the mean.
  static int64_t MeanStep(const State& s) { return s.stepTags > 0 ? s.stepSum / s.stepTags : kPaceMs; }
  static int64_t Unwrap(uint32_t stamp, int64_t near) {
    return near + static_cast<int32_t>(stamp - static_cast<uint32_t>(near));
  }
  static void Begin(State& s, uint32_t offset, int64_t pos, int64_t arrivalMs, int64_t lead) {
    s.started = true;
    s.atJoin = true;
    s.bunched = true;
    s.beganAt = arrivalMs;
    s.silenceEnded = arrivalMs;
    s.hushEnded = arrivalMs;
    s.offset = offset;
    s.pos = pos;
    s.arrival = arrivalMs;
    s.ref = 0;
    s.settled = true;
    s.trail = {offset, pos, arrivalMs, 0, lead, 0, 0};
    // The truth among junk in a burst right after the first tag runs on
    // from it. A cache at join sent at once from it counts as a stall's
    // catch-up there, which no truth back runs on from.
    s.anchor = {true, offset, pos, arrivalMs, false};
    s.runHead = arrivalMs;
  }

  bool passThrough_ = false;
  bool begun_ = false;
  int64_t anchorArrival_ = 0;
  int64_t anchorPos_ = 0;
  // Where a track's tags last came late after a silence (a stall).
  int64_t stallEnded_ = INT64_MIN / 2;
  State tracks_[2];
};

}  // namespace qor_media
