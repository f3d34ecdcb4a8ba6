#!/usr/bin/perl
# Walks every tag of a production index (".cdx"/".mdx") with Perl XBase's XBase::Index
# (libdbd-xbase-perl) and prints, per tag, its keys in index order with their record numbers as
# JSON. Character keys come back without their trailing blanks; number keys as numbers; date keys
# as their Julian day number (XBase would turn them into text with Time::JulianDay, which Debian
# does not package, so they are read as numbers). XBase hands back the keys of a multiple index
# (".mdx") as their bytes: only character keys are written there.
use strict;
use warnings;
use XBase;
use XBase::Index;
use JSON::PP;

my ($dbf, $index) = @ARGV;
my $json = JSON::PP->new->canonical->ascii;
sub fail { print $json->encode({ error => shift // 'unknown' }); exit 0; }
my $multiple = $index =~ /\.mdx$/i;
# XBase reads 32-byte descriptors only (not dBase VII's): the table is opened for a compound
# index only, where the tags name their fields.
my $table;
unless ($multiple) {
    $table = XBase->new($dbf) or fail(XBase->errstr);
}
my $top = XBase::Index->new($index, ($table ? (dbf => $table) : ()), type => 'C') or fail(XBase::Index->errstr);
my %tags;
for my $tag ($top->tags) {
    my %opts = (($table ? (dbf => $table) : ()), tag => $tag);
    my $type = 'C';
    my $expression = '';
    unless ($multiple) {
        # The tag's header names its field: a date field is read as its day number.
        my $probe = XBase::Index->new($index, %opts, type => 'C') or fail(XBase::Index->errstr);
        $expression = $probe->{'key_string'};
        $type = $table->field_type($expression) // '';
    }
    $opts{'type'} = $type eq 'D' ? 'N' : $type;
    my $walk = XBase::Index->new($index, %opts) or fail(XBase::Index->errstr);
    $walk->prepare_select;
    my @entries;
    while (my ($key, $recno) = $walk->fetch) {
        if ($type eq 'C') {
            $key =~ s/[ \0]+$//;
            push @entries, ["$key", 0 + $recno];
        } else {
            push @entries, [0 + $key, 0 + $recno];
        }
    }
    (my $name = $tag) =~ s/\s+$//;
    $tags{$name} = { expression => $expression, entries => \@entries };
}
print $json->encode({ tags => \%tags });
